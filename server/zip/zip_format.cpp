#include "server/zip/zip_format.h"

#include <algorithm>

namespace qh::zip {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFFu;
constexpr std::uint16_t kDescriptorFollows = 1u << 3;
constexpr std::uint16_t kUtf8Names = 1u << 11;
// Version 2.0 reads deflate and folders; 4.5 the ZIP64 forms. Made by: Unix.
constexpr std::uint16_t kVersion20 = 20;
constexpr std::uint16_t kVersion45 = 45;
constexpr std::uint16_t kMadeByUnix = (3u << 8) | kVersion45;

void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void Put64(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t Clamp32(std::uint64_t value) {
  return value >= kMax32 ? kMax32 : static_cast<std::uint32_t>(value);
}

std::uint16_t VersionNeeded(const EntryRecord& entry) { return entry.zip64 ? kVersion45 : kVersion20; }

// rw-r--r-- for files, rwxr-xr-x for folders, in the high half of the
// external attributes as Unix archivers read them; bit 4 marks a folder for others.
std::uint32_t ExternalAttributes(const EntryRecord& entry) {
  const bool folder = !entry.name.empty() && entry.name.back() == '/';
  return folder ? (0040755u << 16) | 0x10u : (0100644u << 16);
}

}  // namespace

bool NeedsZip64(std::uint64_t size) {
  // Deflate adds at most a few bytes per 16 KiB block to data it cannot shrink.
  return size >= kMax32 - (size / 1024) - 65536;
}

void DosTime(std::time_t when, std::uint16_t& time, std::uint16_t& date) {
  std::tm local{};
  localtime_r(&when, &local);
  if (local.tm_year < 80) {
    time = 0;
    date = (1u << 5) | 1u;  // 1 January 1980
    return;
  }
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = static_cast<std::uint16_t>(((std::min(local.tm_year - 80, 127)) << 9) |
                                    ((local.tm_mon + 1) << 5) | local.tm_mday);
}

void AppendLocalHeader(std::string& out, const EntryRecord& entry) {
  Put32(out, 0x04034b50);
  Put16(out, VersionNeeded(entry));
  Put16(out, kDescriptorFollows | kUtf8Names);
  Put16(out, static_cast<std::uint16_t>(entry.method));
  Put16(out, entry.dos_time);
  Put16(out, entry.dos_date);
  Put32(out, 0);  // the checksum follows in the descriptor
  Put32(out, entry.zip64 ? kMax32 : 0);
  Put32(out, entry.zip64 ? kMax32 : 0);
  Put16(out, static_cast<std::uint16_t>(entry.name.size()));
  Put16(out, entry.zip64 ? 20 : 0);
  out.append(entry.name);
  if (entry.zip64) {
    // The sizes are not known yet: zeros here, the real ones in the descriptor.
    Put16(out, 0x0001);
    Put16(out, 16);
    Put64(out, 0);
    Put64(out, 0);
  }
}

void AppendDataDescriptor(std::string& out, const EntryRecord& entry) {
  Put32(out, 0x08074b50);
  Put32(out, entry.crc);
  if (entry.zip64) {
    Put64(out, entry.compressed);
    Put64(out, entry.size);
  } else {
    Put32(out, static_cast<std::uint32_t>(entry.compressed));
    Put32(out, static_cast<std::uint32_t>(entry.size));
  }
}

void AppendCentralHeader(std::string& out, const EntryRecord& entry) {
  // The ZIP64 extra field holds, in this order, only the values that did not fit.
  std::string extra;
  if (entry.size >= kMax32) Put64(extra, entry.size);
  if (entry.compressed >= kMax32) Put64(extra, entry.compressed);
  if (entry.offset >= kMax32) Put64(extra, entry.offset);
  const bool zip64 = entry.zip64 || !extra.empty();
  Put32(out, 0x02014b50);
  Put16(out, kMadeByUnix);
  Put16(out, zip64 ? kVersion45 : kVersion20);
  Put16(out, kDescriptorFollows | kUtf8Names);
  Put16(out, static_cast<std::uint16_t>(entry.method));
  Put16(out, entry.dos_time);
  Put16(out, entry.dos_date);
  Put32(out, entry.crc);
  Put32(out, Clamp32(entry.compressed));
  Put32(out, Clamp32(entry.size));
  Put16(out, static_cast<std::uint16_t>(entry.name.size()));
  Put16(out, static_cast<std::uint16_t>(extra.empty() ? 0 : extra.size() + 4));
  Put16(out, 0);  // no comment
  Put16(out, 0);  // disk number
  Put16(out, 0);  // internal attributes
  Put32(out, ExternalAttributes(entry));
  Put32(out, Clamp32(entry.offset));
  out.append(entry.name);
  if (!extra.empty()) {
    Put16(out, 0x0001);
    Put16(out, static_cast<std::uint16_t>(extra.size()));
    out.append(extra);
  }
}

void AppendEnd(std::string& out, std::uint64_t count, std::uint64_t size, std::uint64_t offset) {
  const bool zip64 = count >= kMax16 || size >= kMax32 || offset >= kMax32;
  if (zip64) {
    const std::uint64_t record_offset = offset + size;
    Put32(out, 0x06064b50);
    Put64(out, 44);  // the record's size after this field
    Put16(out, kMadeByUnix);
    Put16(out, kVersion45);
    Put32(out, 0);  // this disk
    Put32(out, 0);  // the directory's disk
    Put64(out, count);
    Put64(out, count);
    Put64(out, size);
    Put64(out, offset);
    Put32(out, 0x07064b50);  // the locator
    Put32(out, 0);
    Put64(out, record_offset);
    Put32(out, 1);  // disks in all
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, zip64 ? kMax16 : static_cast<std::uint16_t>(count));
  Put16(out, zip64 ? kMax16 : static_cast<std::uint16_t>(count));
  Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(size));
  Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(offset));
  Put16(out, 0);  // no comment
}

}  // namespace qh::zip
