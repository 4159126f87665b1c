// The access decision for a request: client address, first path segment,
// credentials and the folder's access rule.
#pragma once

#include <string>

#include "server/request_context.h"

namespace qh {

class Server;

// Decides for a GET, HEAD or POST mapped by MapRequest, under the rule of the
// folder it resolved to; a refusal names its outcome in the decision
// (kNotAuthorised, kForbidden, ...). It may change the request's language to
// the signed-in user's, and the document to the log-in page it renders. The
// caller keeps the decision in RequestContext::access.
AccessDecision CheckRequestAccess(Server& server, RequestContext& request);

}  // namespace qh
