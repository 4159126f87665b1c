// After a post, the page it names answers, as a GET of it would.
#pragma once

#include "server/request_context.h"

namespace qh {

class Server;

// Maps the connection's Path again under the site root and runs the dispatcher
// for it; a refusal or a missing page becomes the answer a GET would get.
void AnswerAsGet(Server& server, RequestContext& request);

}  // namespace qh
