// The hidden text frame of a room window, which reloads itself every five
// seconds and rewrites the visible frame when the chat changed, and the
// posting of chat lines into it.
#pragma once

#include <string>

#include "plugins/rooms/room_call.h"

namespace qh::rooms {

// What a text frame request asks for.
struct TextFrameRequest {
  std::string room;        // roomname
  std::string cmd;         // askclear, doclear, or the `current` the previous frame saw
  std::string lastupdate;  // the room's lastupdate the previous frame saw
};

// /rooms/text
void AnswerChatText(RoomCall& call, const TextFrameRequest& frame);
// Any POST: one chat line from the form, then the text frame.
void AnswerPostedLine(RoomCall& call);

}  // namespace qh::rooms
