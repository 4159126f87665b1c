// How many private rooms one user may open. Any signed-in user opens one by
// entering a new room name with an invitation, and each costs a record in the
// room table and a chat log file: without a bound, one user could fill the disk.
#pragma once

#include <string>
#include <string_view>

#include "plugins/rooms/room_table.h"

namespace qh::rooms {

inline constexpr long kDefaultRoomsPerUser = 20;

// The bound: `roomsperuser` of the {record=server} record of the plug-in's
// plugins/rooms/settings.plugin.txt; kDefaultRoomsPerUser when the file or the
// field is missing or holds no positive number.
long RoomsPerUser(std::string_view program_folder);

// The private rooms that user opened: the rooms whose `users` list begins with
// the user's name (ASCII case ignored), as a private room's list does.
long RoomsOpenedBy(const RoomTable& rooms, std::string_view user);

// The 403 answer to a user who has opened as many rooms as allowed.
std::string TooManyRoomsAnswer(std::string_view version, long bound);

}  // namespace qh::rooms
