/*
 * Serves the room-table administration pages and applies their update and delete actions.
 * AnswerAdministration checks the fixed admin rule first, then loads the room table, creating it
 * when it is absent. It then returns a form built by RoomForm, or applies UpdateRoom or a removal
 * and answers with the list from ConfPage, so the list shown after an action already reflects it.
 * The forms submit by GET, so every change arrives as query arguments read with Argument.
 */
#include "plugins/rooms/room_admin.h"

#include "common/access/access_rules.h"
#include "plugins/rooms/room_access.h"
#include "common/html/html_escape.h"
#include "common/html/html_form.h"
#include "plugins/rooms/room_look.h"
#include "plugins/rooms/room_pages.h"
#include "plugins/rooms/room_table.h"
#include "plugins/rooms/room_text.h"

namespace qh::rooms {

namespace {

// A rule in the room-record format, denied by default and allowed for the admin group; callers who
// are not signed in get the default and are refused.
constexpr std::string_view kAdminRule = "{default=deny}{groups=admin}";
constexpr std::string_view kAccessOptions = "\"allow/Public Access\",\"deny/Private Access\"";

std::string ConfPage(const RoomCall& call, const RoomTable& rooms) {
  const ChatLook look = LookOf(call);
  std::string page = "<HTML><HEAD>" + look.font + "<TITLE>Chat Rooms</TITLE></HEAD>\r\n<BODY bgcolor=\"" +
                     look.colour + "\" ><center><TABLE bgcolor=\"" + look.colour +
                     "\" cellpadding=\"5\" cellspacing=\"5\">\r\n<TR><TD><B>" + look.font +
                     Caption(call, "en_Name") + "</B></TD><TD><B>" + look.font +
                     Caption(call, "en_Description") + "</B></TD></TR>";
  for (const std::string& room : rooms.Records()) {
    // Private rooms, made per visitor by AnswerEnter, are left out, so they cannot be opened for
    // editing from this list.
    if (GetField(room, "private") == "yes") continue;
    const std::string name = GetField(room, "roomname");
    // The name goes into the link through RoomAddress and into the text through HtmlEscape, so a
    // name containing & or < breaks neither the query nor the markup.
    page += "<TR><TD><A HREF=\"/rooms/edit?roomname=" + RoomAddress(name) + "\">" + look.font +
            HtmlEscape(name) + "</A></TD><TD>" + look.font +
            HtmlEscape(GetField(room, "description")) + "</TD></TR>";
  }
  return page + "<TD><A HREF=\"/rooms/new\"><IMAGE SRC=\"/styles/new.gif\" border=\"0\" alt=\"" +
         Caption(call, "en_new") + "\"></A></TD></TABLE></center> </BODY></HTML>\r\n";
}

std::string FormRow(const RoomCall& call, const ChatLook& look, std::string_view field,
                     const std::string& widget) {
  return "<TR><TD>" + look.font + Caption(call, "field.rooms." + std::string(field) + ".long") +
         "</TD><TD>" + widget + "</TD></TR>";
}

// The edit form of an existing room (is_new false) or the new-room form.
std::string RoomForm(const RoomCall& call, const std::string& room, bool is_new) {
  const ChatLook look = LookOf(call);
  const std::string name = GetField(room, "roomname");
  const std::string address = RoomAddress(name);
  std::string page = "<HTML><HEAD>" + look.font + "<TITLE>Edit Room</TITLE></HEAD>\r\n<BODY bgcolor=\"" +
                     look.colour + "\" ><center><form action=\"/rooms/update?roomname=" +
                     address + "\" method=\"get\"  name=\"editroomform\"><TABLE bgcolor=\"" +
                     look.colour + "\" cellpadding=\"5\" cellspacing=\"5\">\r\n";
  // A new room's name is typed into newroomname, while an existing room's name is shown read-only
  // as roomname; UpdateRoom tells the two forms apart by these two argument names.
  page += FormRow(call, look, "roomname",
                  is_new ? TextInputField(look.font, "", "newroomname", false, 30)
                         : TextInputField(look.font, name, "roomname", true, 30));
  page += FormRow(call, look, "description",
                  TextInputField(look.font, GetField(room, "description"), "description", false, 30));
  page += FormRow(call, look, "default",
                  SelectField(look.font, GetField(room, "default"), "default", kAccessOptions));
  page += FormRow(call, look, "groups",
                  TextInputField(look.font, GetField(room, "groups"), "groups", false, 30));
  page += FormRow(call, look, "users",
                  TextInputField(look.font, GetField(room, "users"), "users", false, 30));
  page += "<TR><TD><CENTER><input type=\"image\" src=\"\\styles\\yes.gif\" value=\"submit\" "
          "name=\"submit\" alt=\"" +
          Caption(call, "en_OK") +
          "\"><A HREF=\"/rooms/_conf\"><image src=\"\\styles\\cancel.gif\" border=\"0\" alt=\"" +
          Caption(call, "en_Cancel") + "\"></A></TD><TD></TD>";
  if (!is_new) {
    page += "<A HREF=\"/rooms/delete?roomname=" + address +
            "\"><image src=\"\\styles\\no.gif\" border=\"0\" alt=\"" + Caption(call, "en_delete") +
            "\">";
  }
  return page + "</TR></CENTER></FORM>";
}

// Stores the form's fields into the room. A room that does not exist yet gets
// a plain name or is not made at all.
void UpdateRoom(const RoomCall& call, RoomTable& rooms) {
  const std::string& query = call.request.params;
  std::string name = Argument(query, "roomname");
  // roomname wins when both are present, so submitting the edit form never renames a room.
  if (name.empty()) name = Argument(query, "newroomname");
  std::string room = rooms.Find(name);
  // Only a name not found in the table makes a record. For example, newroomname=lobby with no such
  // room starts from {roomname=lobby}, and a name that IsPlainRoomName rejects leaves the table
  // untouched.
  if (room.empty()) {
    if (!IsPlainRoomName(name)) return;
    room = "{roomname=" + name + "}";
  }
  // Each field passes through RecordSafe before it enters the record; a field missing from the
  // query is still set, to whatever Argument returns for it.
  for (const char* field : {"description", "default", "groups", "users"}) {
    SetField(room, field, RecordSafe(Argument(query, field)));
  }
  rooms.Put(room);
  rooms.Save();
}

}  // namespace

void AnswerAdministration(RoomCall& call, std::string_view page) {
  // Checked before the table is opened, so a refused caller neither reads nor creates it; only the
  // status is set and no page is written.
  if (!CallerAllowedBy(call, kAdminRule)) {
    call.answer.status = QH_NOT_AUTHORISED;
    return;
  }
  // A fresh installation may have no room table yet: the first room made here creates it.
  RoomTable rooms(call.request.program_folder, true);
  const std::string name = Argument(call.request.params, "roomname");
  if (page == "/rooms/edit") return AnswerPage(call, RoomForm(call, rooms.Find(name), false));
  if (page == "/rooms/new") {
    // The new-room form starts with default deny and the groups field pre-filled with
    // admin-family-friends.
    return AnswerPage(call, RoomForm(call, "{default=deny}{groups=admin-family-friends}", true));
  }
  // Update and delete fall through to the list page, which then shows the table as just saved.
  if (page == "/rooms/update") UpdateRoom(call, rooms);
  if (page == "/rooms/delete") {
    rooms.Remove(name);
    rooms.Save();
  }
  AnswerPage(call, ConfPage(call, rooms));
}

}  // namespace qh::rooms
