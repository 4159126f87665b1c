/*
 * Keeps the room table in memory as a list of record lines read from one file in the program
 * folder. Find, Put and Remove work on that list by exact roomname, and nothing reaches the file
 * until Save is called.
 */
#include "plugins/rooms/room_table.h"

#include <sys/stat.h>

#include <cerrno>

#include <stdexcept>

#include "common/records/record_file.h"
#include "common/messages/room_presence.h"

namespace qh::rooms {

RoomTable::RoomTable(std::string_view program_folder, bool missing_is_empty)
    : path_(RoomTablePath(program_folder)) {
  if (LoadRecordList(path_, records_)) return;
  struct stat st {};
  // A failed load counts as an empty table only when stat reports ENOENT; any other failure, such
  // as a permission error, throws even with missing_is_empty set.
  const bool missing = ::stat(path_.c_str(), &st) != 0 && errno == ENOENT;
  if (!(missing_is_empty && missing)) throw std::runtime_error("room table cannot be read");
}

// Room names in addresses are case-sensitive, so a room is found by its exact
// name rather than by the case-blind record lookup.
long RoomTable::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < records_.size(); ++i) {
    // An empty name never matches, so Put appends a record that has no roomname instead of
    // replacing one.
    if (GetField(records_[i], "roomname") == name && !name.empty()) return static_cast<long>(i);
  }
  return -1;
}

std::string RoomTable::Find(std::string_view name) const {
  const long index = IndexOf(name);
  return index < 0 ? std::string() : records_[static_cast<size_t>(index)];
}

void RoomTable::Put(const std::string& record) {
  const long index = IndexOf(GetField(record, "roomname"));
  if (index < 0) {
    records_.push_back(record);
  } else {
    records_[static_cast<size_t>(index)] = record;
  }
}

void RoomTable::Remove(std::string_view name) {
  std::erase_if(records_, [&](const std::string& r) { return GetField(r, "roomname") == name; });
}

void RoomTable::Save() const {
  if (!SaveRecordList(path_, records_)) throw std::runtime_error("room table cannot be saved");
}

}  // namespace qh::rooms
