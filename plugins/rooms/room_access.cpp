#include "plugins/rooms/room_access.h"

#include <algorithm>

#include "common/access/access_rules.h"
#include "common/messages/room_presence.h"
#include "common/support/record_clock.h"
#include "plugins/rooms/room_text.h"

namespace qh::rooms {

// The host hands in the record of a user it signed in (it checked the
// password), and nobody else's.
bool IsSignedInCaller(const RoomCall& call) {
  return !call.request.user_name.empty() &&
         SameText(GetField(call.answer.user_record, "user"), call.request.user_name);
}

bool CallerAllowedBy(const RoomCall& call, std::string_view rule) {
  return RuleAllowsSignedIn(IsSignedInCaller(call) ? std::string_view(call.answer.user_record) : std::string_view(),
                            call.request.user_name, rule);
}

std::string CurrentName(const RoomCall& call) {
  std::string name = AsciiLower(RecordSafe(call.request.user_name));
  std::erase(name, '/');
  return name;
}

namespace {

bool RuleAllows(const RoomCall& call, const std::string& room) {
  const bool allow = RuleDefaultAllows(room);
  const bool exception = IsRuleException(AsciiLower(call.answer.user_record), CurrentName(call),
                                         AsciiLower(room));
  return exception ? !allow : allow;
}

void MarkUserPresent(RoomCall& call, const std::string& room) {
  if (GetField(room, "private") != "yes") {
    SetField(call.answer.user_record, "room", GetField(room, "roomname"));
  }
  SetField(call.answer.user_record, "roomlast", CompareTime(call.now));
}

// `current` is a list of names; a name is in it only as a whole item, so that
// "ann" is not taken for present because "joanne" is.
void MarkRoomPresent(const RoomCall& call, RoomTable& rooms, std::string& room) {
  std::vector<std::string> names = CurrentNames(AsciiLower(GetField(room, "current")));
  if (std::find(names.begin(), names.end(), CurrentName(call)) != names.end()) return;
  SetField(room, "current", GetField(room, "current") + CurrentName(call) + "/");
  rooms.Put(room);
  rooms.Save();
}

}  // namespace

bool RoomAccess(RoomCall& call, RoomTable& rooms, std::string& room) {
  if (room.empty() || !IsSignedInCaller(call) || !RuleAllows(call, room)) return false;
  MarkUserPresent(call, room);
  MarkRoomPresent(call, rooms, room);
  return true;
}

RecordTable UsersSeenNow(const RoomCall& call) {
  RecordTable users = call.tables.users;
  const std::string name = GetField(call.answer.user_record, "user");
  if (!name.empty()) PutRecord(users, "user", name, call.answer.user_record);
  return users;
}

std::string PresenceThreshold(const RoomCall& call) {
  return CompareTime(call.now - kRoomPresenceSeconds);
}

}  // namespace qh::rooms
