// The access decision for a request: client address, first path segment,
// credentials and the folder's access rule.
#pragma once

#include <string>

#include "server/folders/folder_resolution.h"
#include "server/request_context.h"

namespace qh {

class Server;

// Decides for a GET, HEAD or POST; a refusal names its outcome in the decision
// (kNotAuthorised, kForbidden, ...). It may change document and doc_dir to
// the folder the path resolves to, and the request's language to the
// signed-in user's. The caller keeps the decision in RequestContext::access.
AccessDecision CheckRequestAccess(Server& server, RequestContext& request);

}  // namespace qh
