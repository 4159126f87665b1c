// Who is in which chat room: the room table and the presence fields that the
// chat plug-in keeps in user records (`room`, `roomlast`), read the same way by
// the plug-in and by the server's status values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/records.h"

namespace qh {

// A user counts as present for this long after his latest room page.
inline constexpr int kRoomPresenceSeconds = 60;

// <program folder>settings/rooms.db.txt; the folder ends with '/'.
std::string RoomTablePath(std::string_view program_folder);
// The number of lines of the room table; 0 when it cannot be read.
size_t CountRooms(std::string_view program_folder);

// The names of a room's `current` field ("ann/bob/"), in order, empty ones left out.
std::vector<std::string> CurrentNames(std::string_view current);
// True when the user record's `roomlast` is later than threshold (both
// "yyyymmddhhnnss", compared as texts) and its `room` is the room, case-sensitive.
bool IsInRoom(std::string_view user_record, std::string_view room_name, std::string_view threshold);
// The names of `current` whose user (found by `user`, ASCII case ignored) is in
// the room; a name without a user record is not.
std::vector<std::string> PresentNames(std::string_view current, std::string_view room_name,
                                      const RecordTable& users, std::string_view threshold);
// The `current` text of a list of names: each followed by '/'.
std::string JoinCurrent(const std::vector<std::string>& names);

}  // namespace qh
