// The notes board's request handler: one GET or POST in, one answer out.
#pragma once

#include "plugins/notes/notes_call.h"

namespace qh::notes {

// A GET or HEAD: the arguments are the query.
void HandleGet(const NotesRequest& request, NotesAnswer& answer);
// A POST: newupd (a form body) and newitem (a multipart upload); anything else
// is not found.
void HandlePost(const NotesRequest& request, NotesAnswer& answer);

}  // namespace qh::notes
