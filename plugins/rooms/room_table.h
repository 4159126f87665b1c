// The room table settings/rooms.db.txt: one record per room, keyed by `roomname`.
#pragma once

#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh::rooms {

class RoomTable {
 public:
  // Reads the table of the program folder. A table that cannot be read throws,
  // unless missing_is_empty is set and the file does not exist at all.
  explicit RoomTable(std::string_view program_folder, bool missing_is_empty = false);

  // The record of the room, "" when there is none (names match exactly).
  std::string Find(std::string_view name) const;
  // Replaces the room's record, or appends it.
  void Put(const std::string& record);
  // Removes every record of the room.
  void Remove(std::string_view name);
  // Writes the table to its file; failures throw.
  void Save() const;

  const RecordTable& Records() const { return records_; }
  RecordTable& Records() { return records_; }

 private:
  long IndexOf(std::string_view name) const;

  std::string path_;      // the table's file
  RecordTable records_;   // its lines
};

}  // namespace qh::rooms
