/*
 * Builds the pages of the room list and of a room window. Entering a room answers with a frameset
 * whose frames ask for the users, banner and active pages; the active page in turn frames the
 * hidden text frame and the control form. Each of these pages that reads a room record goes
 * through OpenRoom, which either refuses with 401 or marks the caller present. Enter and exit
 * append a notice to the room's chat log and call MarkChatChanged, which stores lastupdate and
 * saves the table. The room list and the users frame both filter a room's current names by the
 * one-minute presence threshold.
 */
#include "plugins/rooms/room_pages.h"

#include <algorithm>

#include "common/access/access_rules.h"
#include "common/files/app_path.h"
#include "common/html/html_escape.h"
#include "common/messages/room_presence.h"
#include "plugins/rooms/chat_log.h"
#include "plugins/rooms/room_access.h"
#include "common/support/record_clock.h"
#include "plugins/rooms/room_look.h"
#include "plugins/rooms/room_quota.h"
#include "plugins/rooms/room_text.h"

namespace qh::rooms {

namespace {

constexpr std::string_view kFrameLook =
    "\" border = \"0\" scrolling=\"no\" marginwidth=\"0\" marginheight=\"0\">";

// The head ends in CRLF; AnswerUsers trims those two characters.
std::string Head(const ChatLook& look, std::string_view title) {
  return "<HTML><HEAD>" + look.font + "<TITLE>" + std::string(title) + "</TITLE></HEAD>\r\n";
}

std::string Colour(const std::string& user_record) {
  // Colour of the caller's notice lines; red when the user record sets none.
  return GetField(user_record, "textcolour", "red");
}

// One row of the room list; the room's `current` keeps only the names present now.
std::string RoomListRow(const RoomCall& call, const ChatLook& look, const RecordTable& users,
                        std::string& room) {
  const std::string name = GetField(room, "roomname");
  const std::string target =
      GetField(room, "private") == "yes" ? "target=\"" + HtmlEscape(name) + "\"" : "";
  // Names whose users were not seen within the last minute are dropped from the record itself, not
  // just from the row; RoomListPage saves that change.
  SetField(room, "current", JoinCurrent(PresentNames(GetField(room, "current"), name, users,
                                                     PresenceThreshold(call))));
  std::string shown = GetField(room, "current");
  // Shown space-separated: ann/bob/ reads as "ann bob ".
  std::replace(shown.begin(), shown.end(), '/', ' ');
  return "<TD><A HREF=\"/rooms/enter?roomname=" + RoomAddress(name) + "\" " + target + ">" +
         look.font + HtmlEscape(name) + "</A></TD><TD>" + look.font +
         HtmlEscape(GetField(room, "description")) + "</TD><TD>" + look.font + HtmlEscape(shown) +
         "</TD>";
}

std::string RoomListPage(RoomCall& call, RoomTable& rooms) {
  const ChatLook look = LookOf(call);
  std::string page = Head(look, "Chat Rooms") + "<BODY bgcolor=\"" + look.colour +
                     "\" ><center><TABLE bgcolor=\"" + look.colour +
                     "\" cellpadding=\"5\" cellspacing=\"5\">\r\n"
                     "<tr align=\"center\"><td valign=\"top\" colspan=\"12\">" +
                     look.font + "<B>Chat Rooms</B></td></tr><TR><TD><B>" + look.font +
                     Caption(call, "en_Name") + "</B></TD><TD><B>" + look.font +
                     Caption(call, "en_Description") + "</B></TD><TD><B>" + look.font +
                     Caption(call, "en_CurrentUser") + "</B></TD></TR>";
  // A snapshot, so that the table is written only when some row pruned a current list.
  const RecordTable before = rooms.Records();
  // Includes the caller's record as changed earlier in this call, for example by the OpenRoom that
  // AnswerExit runs before this page.
  const RecordTable users = UsersSeenNow(call);
  // A refused room still closes a row it never opened: browsers skip the
  // stray end tag, and the list keeps its long-standing markup.
  for (std::string& room : rooms.Records()) {
    // The room record itself is passed as the rule, so a room the caller may not use gets no row.
    if (CallerAllowedBy(call, room)) {
      page += "<TR>" + RoomListRow(call, look, users, room);
    }
    page += "</TR>";
  }
  if (rooms.Records() != before) rooms.Save();
  return page + "</TABLE></center> </BODY></HTML>\r\n";
}

std::string EnterPage(const RoomCall& call, const std::string& name) {
  const std::string room = RoomAddress(name);
  // A 120-pixel users column, and to its right a 50-pixel banner above the active frameset.
  return Head(LookOf(call), "RoomText") +
         "<frameset name=\"mainset\" cols=\"120,*\"><frame name=\"chatusers\" "
         "src=\"/rooms/users?roomname=" +
         room + std::string(kFrameLook) +
         "<frameset rows=\"50,*\"><frame name=\"ChatWelcome\" src=\"/rooms/banner?roomname=" + room +
         std::string(kFrameLook) + "<frame name=\"ChatActive\" src=\"/rooms/active?roomname=" +
         room +
         "\"></frameset><noframes><body>Chat Requires Frames</body></noframes></frameset></html>";
}

// A private room is made for the caller and the user named by cmd; its name
// must be a plain name, and nothing the visitor typed reaches record syntax.
// False when the caller has opened as many rooms as one user may.
bool MakePrivateRoom(const RoomCall& call, RoomTable& rooms, const std::string& name,
                     const std::string& invited) {
  // An existing name, or a name that is not plain, makes nothing and returns true, so AnswerEnter
  // goes on to OpenRoom and its access check with the table as it is.
  if (!rooms.Find(name).empty() || !IsPlainRoomName(name)) return true;
  // Counted over private rooms whose users list starts with the caller. For example, with a bound
  // of 3 and three such rooms, a fourth is refused.
  if (RoomsOpenedBy(rooms, call.request.user_name) >= RoomsPerUser(call.request.program_folder))
    return false;
  // With no groups and default deny, only the two names in users are meant to enter. The record is
  // only put here; it reaches the file through a later save of the table in this call, such as the
  // one made when the caller is added to the empty current list.
  std::string room = "{roomname=" + name + "}{default=deny}{groups=}";
  SetField(room, "users", RecordSafe(call.request.user_name) + "/" + RecordSafe(invited) + "/");
  room += "{current=}{description=Private Room}{private=yes}";
  rooms.Put(room);
  return true;
}

}  // namespace

void AnswerPage(RoomCall& call, std::string_view page) {
  call.answer.stream = PageAnswer(call.request.version, page);
  call.answer.status = QH_WILL_SEND_MYSELF;
}

bool OpenRoom(RoomCall& call, RoomTable& rooms, std::string_view name, std::string& room) {
  room = rooms.Find(name);
  // RoomAccess also marks the caller present, so every room page that opens the room refreshes the
  // caller's presence.
  if (RoomAccess(call, rooms, room)) return true;
  call.answer.status = QH_NOT_AUTHORISED;
  return false;
}

void MarkChatChanged(const RoomCall& call, RoomTable& rooms, std::string& room) {
  SetField(room, "lastupdate", CompareTime(call.now));
  rooms.Put(room);
  rooms.Save();
}

void AnswerRoomList(RoomCall& call) {
  RoomTable rooms(call.request.program_folder);
  if (!IsSignedInCaller(call)) {
    call.answer.status = QH_NOT_AUTHORISED;
    return;
  }
  AnswerPage(call, RoomListPage(call, rooms));
}

void AnswerEnter(RoomCall& call, const std::string& name) {
  RoomTable rooms(call.request.program_folder);
  const std::string invited = Argument(call.request.params, "cmd");
  // cmd names the user to invite, and the value private, in any case, invites nobody. Only a
  // signed-in caller can make a room.
  if (IsSignedInCaller(call) && !invited.empty() && AsciiLower(invited) != "private") {
    if (!MakePrivateRoom(call, rooms, name, invited)) {
      // Answered with the 403 page before the room is opened, so nothing is logged or marked.
      call.answer.stream = TooManyRoomsAnswer(call.request.version, RoomsPerUser(call.request.program_folder));
      call.answer.status = QH_WILL_SEND_MYSELF;
      return;
    }
  }
  std::string room;
  if (!OpenRoom(call, rooms, name, room)) return;
  // The notice is logged before lastupdate moves, so a text frame that sees the change already
  // finds the line in the log.
  ChatLog(call.request.program_folder, name)
      .Append(NoticeLine(call.request.user_name, Colour(call.answer.user_record),
                         Caption(call, "en_EnterChat"), call.now));
  MarkChatChanged(call, rooms, room);
  AnswerPage(call, EnterPage(call, name));
}

void AnswerActive(RoomCall& call, const std::string& name) {
  const std::string room = RoomAddress(name);
  // No room record is read here; the text and control frames it loads each run OpenRoom. The text
  // frame is 0 pixels high and so hidden, the visible frame starts empty, and the control frame
  // takes 50 pixels.
  AnswerPage(call, Head(LookOf(call), "RoomText") +
                       "<frameset rows=\"0,*,50\"><frame name=\"ChatText\" "
                       "src=\"/rooms/text?roomname=" +
                       room +
                       "\"><frame name=\"ChatVisible\" src=\"\"><frame name=\"ChatControl\" "
                       "src=\"/rooms/control?roomname=" +
                       room + std::string(kFrameLook) +
                       "Chat Requires Frames</body></noframes></frameset></html>");
}

void AnswerBanner(RoomCall& call, const std::string& name) {
  RoomTable rooms(call.request.program_folder);
  std::string room;
  if (!OpenRoom(call, rooms, name, room)) return;
  const ChatLook look = LookOf(call);
  AnswerPage(call, Head(look, "RoomBanner") + "<BODY bgcolor=\"" + look.colour +
                       "\" ><CENTER><A HREF=\"/rooms/exit?roomname=" + RoomAddress(name) +
                       "\" target=\"_parent\">" + look.font + Caption(call, "en_ExitRoom") +
                       "</A><TABLE bgcolor=\"" + look.colour +
                       "\">\r\n<TR><TD align=\"left\">" + look.font + "<B>" +
                       HtmlEscape(call.request.user_name) +
                       "</B></TD><TD>&nbsp</TB><TD align=\"right\">" + look.font +
                       HtmlEscape(GetField(room, "description")) +
                       "</TD></TR></TABLE></CENTER></BODY></HTML>\r\n");
}

void AnswerControl(RoomCall& call, const std::string& name) {
  RoomTable rooms(call.request.program_folder);
  std::string room;
  if (!OpenRoom(call, rooms, name, room)) return;
  const ChatLook look = LookOf(call);
  const std::string address = RoomAddress(name);
  // The script copies the typed line into the hidden sendchat field and empties the box before the
  // form posts, so the box is ready for the next line. The post goes to the hidden ChatText frame,
  // whose answer is a new text frame.
  AnswerPage(
      call,
      "<HTML><HEAD>" + look.font +
          "<TITLE>RoomBanner</TITLE><SCRIPT>function submitHandler() "
          "{document.roomform.sendchat.value = document.roomform.sendchattx.value; "
          "document.roomform.sendchattx.value =\"\"; document.roomform.sendchattx.focus(); "
          "}</SCRIPT></HEAD>\r\n<BODY bgcolor=\"" +
          look.colour + "\" ><form action=\"/rooms/active-" + address +
          "\" onsubmit=\"return submitHandler();\" method=\"post\" target=\"ChatText\" "
          "name=\"roomform\" ><INPUT TYPE=HIDDEN NAME=\"roomname\" VALUE=\"" +
          HtmlEscape(name) + "\"><TABLE bgcolor=\"" + look.colour +
          "\">\r\n<TR><TD><INPUT TYPE=HIDDEN NAME=\"sendchat\" VALUE=\"\">"
          "<INPUT TYPE=TEXT NAME=\"sendchattx\" SIZE=\"60\" autocomplete=\"off\">"
          "<INPUT TYPE=SUBMIT VALUE=\"" +
          Caption(call, "en_Send") + "\"></TD></TR>\r\n<TR><TD>" + look.font +
          "<A HREF=\"/rooms/text?roomname=" + address +
          "&cmd=askclear\" target=\"ChatText\">" + Caption(call, "en_Cleartext") +
          "</A> <A HREF=\"/rooms/text?roomname=" + address + "\" target=\"ChatText\">" +
          Caption(call, "en_Reload") +
          "</A></TD></TR></TABLE></FORM><SCRIPT>document.roomform.sendchattx.focus();</SCRIPT>"
          "</BODY></HTML>\r\n");
}

namespace {

std::string UserCell(const RoomCall& call, const ChatLook& look, const std::string& name,
                     const RecordTable& users) {
  const std::string record = FindRecord(users, "user", name);
  const std::string icon = GetField(record, "icon");
  const std::string shown = HtmlEscape(name);
  // An icon is used only when IsSafeFileName accepts it and the file exists under faces/.
  // Otherwise a non-guest shows only the name, and a guest shows the shared guest picture.
  if (IsSafeFileName(icon) && FileExists(call.request.program_folder + "faces/" + icon)) {
    return "<TR><TD align=\"center\"><center>" + look.font + shown + "<br><image src=\"/faces/" +
           RoomAddress(icon) + "\"></center></TD></TR>";
  }
  if (GetField(record, "groups") != "guest") {
    return "<TR><TD align=\"center\"><center><TD align=\"center\">" + look.font + shown +
           "</center></TD></TR>";
  }
  return "<TR><TD align=\"center\"><TD align=\"center\"><center>" + look.font + shown +
         "<br><image src=\"/faces/guest.gif\"></center></TD></TR>";
}

}  // namespace

void AnswerUsers(RoomCall& call, const std::string& name) {
  RoomTable rooms(call.request.program_folder);
  std::string room;
  if (!OpenRoom(call, rooms, name, room)) return;
  const ChatLook look = LookOf(call);
  const RecordTable users = UsersSeenNow(call);
  std::string page = Head(look, "RoomText");
  page.erase(page.size() - 2);  // this head runs straight into the body
  page += "<BODY bgcolor=\"" + look.colour + "\" ><center><TABLE bgcolor=\"" + look.colour + "\">";
  // Listed from the room's current names filtered by the one-minute threshold; unlike the room
  // list, this pruning is not written back.
  for (const std::string& present :
       PresentNames(GetField(room, "current"), name, users, PresenceThreshold(call))) {
    page += UserCell(call, look, present, users);
  }
  AnswerPage(call, page + "</TABLE></center></BODY></HTML>\r\n");
}

void AnswerExit(RoomCall& call, const std::string& name) {
  RoomTable rooms(call.request.program_folder);
  std::string room;
  if (!OpenRoom(call, rooms, name, room)) return;
  ChatLog(call.request.program_folder, name)
      .Append(NoticeLine(call.request.user_name, Colour(call.answer.user_record),
                         Caption(call, "en_ExitChat"), call.now));
  // Names are compared lower-cased, as CurrentName gives them. For example, with ann and bob
  // present and Bob leaving, only ann is kept.
  std::vector<std::string> names = CurrentNames(AsciiLower(GetField(room, "current")));
  std::erase(names, CurrentName(call));
  SetField(room, "current", JoinCurrent(names));
  // Saves the shortened list together with the new lastupdate.
  MarkChatChanged(call, rooms, room);
  // The room list prunes the current lists again and may save the table again.
  AnswerPage(call, RoomListPage(call, rooms));
}

}  // namespace qh::rooms
