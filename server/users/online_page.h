// /online: the names of the users active in a chat room within the last minute.
#pragma once

#include "server/request_context.h"

namespace qh {

class Server;

// Answers with one name and CR LF per user, in table order; writes no log line.
void AnswerUsersOnline(const Server& server, RequestContext& request);

}  // namespace qh
