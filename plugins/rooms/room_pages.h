// The pages of a room window and the room list.
#pragma once

#include <string>
#include <string_view>

#include "plugins/rooms/room_call.h"
#include "plugins/rooms/room_table.h"

namespace qh::rooms {

// Puts a page into the answer stream.
void AnswerPage(RoomCall& call, std::string_view page);
// Finds the room and runs RoomAccess; false (with the 401 status set) when the
// caller may not use it. room receives the room's record.
bool OpenRoom(RoomCall& call, RoomTable& rooms, std::string_view name, std::string& room);

// Sets the room's lastupdate to now and saves the table: the chat log changed,
// so every open text frame rewrites its visible frame at its next refresh.
void MarkChatChanged(const RoomCall& call, RoomTable& rooms, std::string& room);

void AnswerRoomList(RoomCall& call);                           // /rooms/index
void AnswerEnter(RoomCall& call, const std::string& name);     // /rooms/enter
void AnswerActive(RoomCall& call, const std::string& name);    // /rooms/active
void AnswerBanner(RoomCall& call, const std::string& name);    // /rooms/banner
void AnswerControl(RoomCall& call, const std::string& name);   // /rooms/control
void AnswerUsers(RoomCall& call, const std::string& name);     // /rooms/users
void AnswerExit(RoomCall& call, const std::string& name);      // /rooms/exit

}  // namespace qh::rooms
