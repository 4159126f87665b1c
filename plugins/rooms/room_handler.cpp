/*
 * Routes a plug-in call to its page. A GET is routed by the start of its path, and every POST goes
 * to the chat-line handler whatever its path. A GET that matches no route answers not found.
 */
#include "plugins/rooms/room_handler.h"

#include <string_view>

#include "plugins/rooms/chat_text_page.h"
#include "plugins/rooms/room_admin.h"
#include "plugins/rooms/room_pages.h"
#include "plugins/rooms/room_text.h"

namespace qh::rooms {

namespace {

// Paths are matched case-sensitively: /rooms/Index is not the room list.
bool Starts(std::string_view path, std::string_view page) { return path.starts_with(page); }

bool IsAdministrationAction(std::string_view path) {
  return path == "/rooms/edit" || path == "/rooms/new" || path == "/rooms/delete" ||
         path == "/rooms/update";
}

}  // namespace

void HandleGet(RoomCall& call) {
  // Set first, so every handler that only writes the stream answers with it; the unmatched case at
  // the end overrides it.
  call.answer.status = QH_WILL_SEND_MYSELF;
  const std::string_view path = call.request.path;
  const std::string& query = call.request.params;
  const std::string room = Argument(query, "roomname");
  // Prefixes are tried in this order, so /rooms/textx still reaches the text frame; only the
  // administration actions need exact paths.
  if (Starts(path, "/rooms/banner")) return AnswerBanner(call, room);
  if (Starts(path, "/rooms/control")) return AnswerControl(call, room);
  if (Starts(path, "/rooms/text")) {
    return AnswerChatText(call, {room, Argument(query, "cmd"), Argument(query, "lastupdate")});
  }
  if (Starts(path, "/rooms/active")) return AnswerActive(call, room);
  if (Starts(path, "/rooms/users")) return AnswerUsers(call, room);
  // The plug-in's own address is its start page, the room list.
  if (Starts(path, "/rooms/index") || path == "/rooms/" || path == "/rooms") return AnswerRoomList(call);
  if (Starts(path, "/rooms/_conf") || IsAdministrationAction(path)) {
    return AnswerAdministration(call, path);
  }
  if (Starts(path, "/rooms/enter")) return AnswerEnter(call, room);
  if (Starts(path, "/rooms/exit")) return AnswerExit(call, room);
  call.answer.status = QH_NOT_FOUND;
}

// The control form posts to /rooms/active-<room>, a path no GET route knows; the form carries the
// room in its hidden roomname field.
void HandlePost(RoomCall& call) { AnswerPostedLine(call); }

}  // namespace qh::rooms
