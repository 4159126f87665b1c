// The records of a ZIP archive written in one pass (APPNOTE 6.3): each entry's
// local header carries no sizes or checksum (flag bit 3), a data descriptor
// after its data does, and the central directory at the end repeats them.
// Names are UTF-8 (flag bit 11). An entry whose sizes or offset pass what 32
// bits hold, or an archive with more than 65,535 entries or a directory past
// 4 GiB, takes the ZIP64 forms.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qh::zip {

enum class Method : std::uint16_t { kStored = 0, kDeflated = 8 };

// What the central directory needs of one entry once its data is written.
struct EntryRecord {
  std::string name;  // '/'-separated, relative; a folder's ends in '/'
  Method method = Method::kStored;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  bool zip64 = false;  // the local header and descriptor took the ZIP64 forms
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;  // of its local header
};

// An entry takes the ZIP64 forms from its local header on when its data may
// pass 32 bits (a deflated entry can grow a little beyond its size).
bool NeedsZip64(std::uint64_t size);

// MS-DOS time and date of a local time (1980 at the earliest).
void DosTime(std::time_t when, std::uint16_t& time, std::uint16_t& date);

// Appends the local header of entry (sizes and checksum left to the descriptor).
void AppendLocalHeader(std::string& out, const EntryRecord& entry);
// Appends the data descriptor after the entry's data.
void AppendDataDescriptor(std::string& out, const EntryRecord& entry);
// Appends the central directory header of entry.
void AppendCentralHeader(std::string& out, const EntryRecord& entry);
// Appends the end records for a central directory of count entries, size
// bytes, starting at offset.
void AppendEnd(std::string& out, std::uint64_t count, std::uint64_t size, std::uint64_t offset);

}  // namespace qh::zip
