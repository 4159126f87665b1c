/*
 * Answers the hidden chat text frame of a room and takes posted chat lines. AnswerPostedLine
 * appends the line, marks the room changed, then answers like a text request. AnswerChatText opens
 * the room, lets BuildFrame pick the page by cmd (ask to clear, clear, or plain refresh), and adds
 * the script that redraws the visible frame only when the caller's lastupdate differs from the
 * room's. The frame refreshes every five seconds and sends the room's current and lastupdate back
 * as cmd and lastupdate, so an unchanged room is answered with the head alone.
 */
#include "plugins/rooms/chat_text_page.h"

#include <algorithm>

#include "common/html/html_escape.h"
#include "plugins/rooms/chat_log.h"
#include "plugins/rooms/room_access.h"
#include "common/support/record_clock.h"
#include "plugins/rooms/room_look.h"
#include "plugins/rooms/room_pages.h"
#include "plugins/rooms/room_table.h"
#include "plugins/rooms/room_text.h"

namespace qh::rooms {

namespace {

// What one text frame shows: the log lines from first to the newest (shown
// newest first), the start of the visible body, and the frame's own head.
struct TextFrame {
  RecordTable lines;
  size_t first = 0;
  std::string body_start;
  std::string head;
};

// Reloads the chatusers frame two levels up, so the user list follows a change in the room.
std::string UsersReload(const std::string& address) {
  return "<SCRIPT>{parent.parent.chatusers.location=\"/rooms/users?roomname=" + address +
         "\";}</SCRIPT>";
}

std::string HeadWithRefresh(const ChatLook& look, const std::string& address,
                            const std::string& room) {
  // The refresh address carries the room's current and lastupdate values, which the next request
  // compares against the room record.
  return "<HTML><HEAD>" + look.font + "<TITLE>RoomText</TITLE>" +
         "<META HTTP-EQUIV=\"Refresh\" CONTENT=\"5;URL=/rooms/text?roomname=" + address +
         "&cmd=" + RoomAddress(GetField(room, "current")) +
         "&lastupdate=" + RoomAddress(GetField(room, "lastupdate")) +
         "\" target=\"ChatText\"></HEAD>";
}

// The question is drawn in the visible frame; both answers load the hidden
// text frame, so that it refreshes again after either.
std::string ClearQuestion(const RoomCall& call, const std::string& address) {
  return "<center>" + Caption(call, "en_ClearChat") + "<br><A HREF=\"/rooms/text?roomname=" +
         address + "&cmd=doclear\" target=\"ChatText\">" + Caption(call, "en_Yes") +
         "</A> / <A HREF=\"/rooms/text?roomname=" + address + "\" target=\"ChatText\"> " +
         Caption(call, "en_No") +
         "</A></center>";
}

TextFrame BuildFrame(const RoomCall& call, const TextFrameRequest& request,
                     const std::string& room, const ChatLog& log) {
  const ChatLook look = LookOf(call);
  const std::string address = RoomAddress(request.room);
  const std::string cmd = AsciiLower(request.cmd);
  TextFrame frame;
  frame.lines = log.Load();
  frame.first = frame.lines.size() > kShownChatLines ? frame.lines.size() - kShownChatLines : 0;
  frame.body_start = "<BODY bgcolor=\"" + look.colour + "\" >";
  if (cmd == "askclear") {
    frame.head = "<HTML><HEAD>" + look.font + "<TITLE>RoomText</TITLE></HEAD>";
    frame.body_start += ClearQuestion(call, address);
  } else if (cmd == "doclear") {
    // Clearing leaves a single swept line, and it is written to the log before the page is built.
    frame.lines = {SweptLine(call.request.user_name, Caption(call, "en_ChatSwept"), call.now)};
    log.Replace(frame.lines.front());
    frame.first = 0;
    frame.head = HeadWithRefresh(look, address, room);
    frame.body_start += UsersReload(address);
  } else {
    frame.head = HeadWithRefresh(look, address, room);
    // cmd holds the current value sent by the last refresh, so a mismatch means the room's current
    // changed since then and the user list is reloaded.
    if (cmd != GetField(room, "current")) frame.head += UsersReload(address);
  }
  return frame;
}

std::string VisibleScript(const RoomCall& call, const TextFrame& frame) {
  const ChatLook look = LookOf(call);
  std::string script =
      "<script language=\"JavaScript\">\r\n<!--\r\nparent.ChatVisible.document.open();\r\n" +
      ChatScriptLine(frame.body_start) +
      ChatScriptLine("<TABLE bgcolor=\"" + look.colour + "\">");
  // The loop walks backwards from the end so the newest line becomes the table's first row. Only
  // says is left unescaped, because it was stored already made safe.
  for (size_t i = frame.lines.size(); i > frame.first; --i) {
    const std::string& line = frame.lines[i - 1];
    script += ChatScriptLine("<TR><TD align=\"left\">" + look.font +
                             HtmlEscape(GetField(line, "user")) + "</TD><TD>-</TD><TD>" +
                             look.font + GetField(line, "says") + "</TD></TR>");
  }
  return script + "parent.ChatVisible.document.close();\r\n//--></script>";
}

}  // namespace

void AnswerChatText(RoomCall& call, const TextFrameRequest& request) {
  RoomTable rooms(call.request.program_folder);
  std::string room;
  if (!OpenRoom(call, rooms, request.room, room)) return;
  // Only a clear marks the room changed here. A posted line is marked in AnswerPostedLine.
  if (AsciiLower(request.cmd) == "doclear") MarkChatChanged(call, rooms, room);
  // Gives this copy of the room record a lastupdate, so the comparison below never matches an
  // empty value by accident.
  if (GetField(room, "lastupdate").empty()) SetField(room, "lastupdate", CompareTime(call.now));
  const ChatLog log(call.request.program_folder, request.room);
  const TextFrame frame = BuildFrame(call, request, room, log);
  std::string page = frame.head;
  // A caller that already has the room's lastupdate gets no script, and its visible frame stays as
  // it is.
  if (request.lastupdate != GetField(room, "lastupdate")) page += VisibleScript(call, frame);
  AnswerPage(call, page + "</TABLE></CENTER></BODY></HTML>\r\n");
  // Trimming uses the lines loaded for this frame and runs after the answer is sent. After a clear
  // that is the single swept line, so nothing is cut.
  log.Trim(frame.lines);
}

void AnswerPostedLine(RoomCall& call) {
  const std::string name = Argument(call.request.posted, "roomname");
  const std::string said = Argument(call.request.posted, "sendchat");
  {
    RoomTable rooms(call.request.program_folder);
    std::string room;
    if (!OpenRoom(call, rooms, name, room)) return;
    // An empty post adds no line, but the room is still marked changed and the frame answered.
    if (!said.empty()) {
      ChatLog(call.request.program_folder, name)
          .Append(SaidLine(call.request.user_name,
                           GetField(call.answer.user_record, "textcolour", "red"), ChatText(said),
                           call.now));
    }
    MarkChatChanged(call, rooms, room);
  }
  // cmd and lastupdate come from the query arguments, not the posted form.
  AnswerChatText(call, {name, Argument(call.request.params, "cmd"),
                        Argument(call.request.params, "lastupdate")});
}

}  // namespace qh::rooms
