// Who may use a room, and the presence marks a room page leaves behind: the
// user's `room` and `roomlast`, and the room's `current` list.
#pragma once

#include <string>

#include "plugins/rooms/room_call.h"
#include "plugins/rooms/room_table.h"

namespace qh::rooms {

// True when the request names a user and its credentials match that user's
// record, which is enabled. The credentials of the request view are not
// trusted: the password is checked against the stored one here.
bool IsSignedInCaller(const RoomCall& call);
// The rule record's answer for the caller: the default for anybody not signed in.
bool CallerAllowedBy(const RoomCall& call, std::string_view rule);

// True when the signed-in caller may use the room (its access rule, with the
// names and groups compared without case). Only then is the caller marked
// present: `room` (not for a private room) and `roomlast` in the user record,
// and the lower-cased name in the room's `current`, which is saved when it
// grows. room is the room's record and receives the change.
bool RoomAccess(RoomCall& call, RoomTable& rooms, std::string& room);

// The lower-cased name of the caller, as `current` lists it.
std::string CurrentName(const RoomCall& call);

// The server's user table with the caller's record as this call has changed it.
RecordTable UsersSeenNow(const RoomCall& call);

// The presence threshold: one minute before the call.
std::string PresenceThreshold(const RoomCall& call);

}  // namespace qh::rooms
