/*
 * Enforces the bound on how many private rooms one user may open. The bound comes from the
 * plug-in's settings and the count from the room table, and the 403 page is the answer once the
 * bound is reached.
 */
#include "plugins/rooms/room_quota.h"

#include <charconv>

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "plugins/rooms/room_text.h"

namespace qh::rooms {

long RoomsPerUser(std::string_view program_folder) {
  RecordTable settings;
  if (!LoadRecordList(std::string(program_folder) + "plugins/rooms/settings.plugin.txt", settings))
    return kDefaultRoomsPerUser;
  const std::string text = GetField(FindRecord(settings, "record", "server"), "roomsperuser");
  long bound = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bound);
  // Falls back to the default on a missing number, on trailing text, or on a bound below 1: "5"
  // gives 5, while "5x" and "0" give the default.
  if (error != std::errc() || end != text.data() + text.size() || bound <= 0) return kDefaultRoomsPerUser;
  return bound;
}

long RoomsOpenedBy(const RoomTable& rooms, std::string_view user) {
  long count = 0;
  for (const std::string& room : rooms.Records()) {
    if (GetField(room, "private") != "yes") continue;
    const std::string users = GetField(room, "users");
    // The opener is the first name in users, before its first '/', or the whole field when it has
    // no '/'.
    if (SameText(std::string_view(users).substr(0, users.find('/')), user)) ++count;
  }
  return count;
}

std::string TooManyRoomsAnswer(std::string_view version, long bound) {
  const std::string page =
      "<HTML><HEAD><TITLE>Chat Rooms</TITLE></HEAD><BODY><P>You have opened " + std::to_string(bound) +
      " private rooms, as many as one user may. Enter one of them, or ask an administrator to "
      "delete those you no longer need.</P></BODY></HTML>\r\n";
  return PageAnswer(version, page, "403 Forbidden");
}

}  // namespace qh::rooms
