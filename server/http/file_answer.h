// The file answer: header lines from the file, then the file itself.
#pragma once

#include <string>

#include "server/http/request.h"

namespace qh {

// Opens the regular file at path (its letter case resolved) and prepares
// request.answer: status line, Content-Type, Content-Length, Last-Modified
// unless ForceDownload is set, then the body when with_body is true. False,
// with nothing prepared, when the file cannot be opened.
bool PrepareFileAnswerFor(THttpConnection& request, const std::string& path, bool with_body);

}  // namespace qh
