#include "server/users/online_page.h"

#include "common/html/html_escape.h"
#include "common/messages/room_presence.h"
#include "server/server.h"
#include "server/users/users_online.h"

namespace qh {

void AnswerUsersOnline(const Server& server, RequestContext& request) {
  std::string names;
  // Users choose their names and the answer is served as HTML: escaped.
  for (const std::string& name : UsersActiveWithin(server.users(), "roomlast", kRoomPresenceSeconds))
    names += HtmlEscape(name) + "\r\n";
  request.Answer(Reply::Raw(request.http.version + " 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                            std::to_string(names.size()) + "\r\n\r\n" + names));
}

}  // namespace qh
