#include "common/messages/room_presence.h"

#include "common/records/record_file.h"

namespace qh {

std::string RoomTablePath(std::string_view program_folder) {
  return std::string(program_folder) + "settings/rooms.db.txt";
}

size_t CountRooms(std::string_view program_folder) {
  RecordTable rooms;
  return LoadRecordList(RoomTablePath(program_folder), rooms) ? rooms.size() : 0;
}

std::vector<std::string> CurrentNames(std::string_view current) {
  std::vector<std::string> names;
  while (!current.empty()) {
    const size_t slash = current.find('/');
    const std::string_view name = current.substr(0, slash);
    if (!name.empty()) names.emplace_back(name);
    if (slash == std::string_view::npos) break;
    current.remove_prefix(slash + 1);
  }
  return names;
}

bool IsInRoom(std::string_view user_record, std::string_view room_name, std::string_view threshold) {
  return GetField(user_record, "roomlast") > threshold && GetField(user_record, "room") == room_name;
}

std::vector<std::string> PresentNames(std::string_view current, std::string_view room_name,
                                      const RecordTable& users, std::string_view threshold) {
  std::vector<std::string> present;
  for (std::string& name : CurrentNames(current)) {
    const std::string record = FindRecord(users, "user", name);
    if (!record.empty() && IsInRoom(record, room_name, threshold)) present.push_back(std::move(name));
  }
  return present;
}

std::string JoinCurrent(const std::vector<std::string>& names) {
  std::string current;
  for (const std::string& name : names) current += name + "/";
  return current;
}

}  // namespace qh
