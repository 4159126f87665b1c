// The chat plug-in's two requests: a GET routed by its path, a POST that is
// always a chat line.
#pragma once

#include "plugins/rooms/room_call.h"

namespace qh::rooms {

void HandleGet(RoomCall& call);
void HandlePost(RoomCall& call);

}  // namespace qh::rooms
