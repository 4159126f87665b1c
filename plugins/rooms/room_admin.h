// Administration of the room table: the list, the edit and new-room forms,
// and the update and delete actions. Every one of them checks, when it
// arrives, that the caller is a signed-in member of admin: the links are GET
// links, so showing them only to administrators protects nothing.
#pragma once

#include <string_view>

#include "plugins/rooms/room_call.h"

namespace qh::rooms {

// page is the path: /rooms/_conf..., /rooms/edit, /rooms/new, /rooms/update, /rooms/delete.
void AnswerAdministration(RoomCall& call, std::string_view page);

}  // namespace qh::rooms
