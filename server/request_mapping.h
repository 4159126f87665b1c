// The one place where a request's path becomes a document and a folder:
// every route reads what it made, and none maps the path again.
#pragma once

#include "server/request_context.h"

namespace qh {

class Server;

// Maps request.path under the site root of request.settings (which must be
// set): the path is decoded and cleaned, "/" becomes the start page, the
// first segment is resolved (request.folder), and the document named. A page
// that answers a post is mapped again with its own path.
void MapRequest(const Server& server, RequestContext& request);

}  // namespace qh
