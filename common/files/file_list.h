// TFileList: the listing of a folder that the folder scan fills and pages read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

// One entry of a folder listing.
struct FileEntry {
  std::string name;           // file or folder name without path
  std::string description;    // display text chosen by the scan (title, tag lines, or the name)
  std::string prefixed_name;  // the scan's prefix followed by the name
  std::string prefix;         // the scan's prefix
  int64_t size = 0;           // file size in bytes (a video may pass 4 GB)
  int64_t modified = 0;       // creation time, seconds since the epoch (UTC), two-second steps
  bool is_folder = false;     // a folder
  bool read_only = false;     // a file without write permission
};

class TFileList {
 public:
  // Appends an entry; only the folder scan fills lists.
  void Add(FileEntry entry) { entries_.push_back(std::move(entry)); }
  // Removes one entry; an index at or past the end does nothing.
  void Delete(int index);
  int Count() const { return static_cast<int>(entries_.size()); }

  std::string Name(int index) const;
  std::string Description(int index) const;
  std::string PrefixedName(int index) const;
  std::string Prefix(int index) const;
  // The modified time as "mmm dd yyyy hh:nn:ss".
  std::string DateText(int index) const;
  // The size as a decimal text.
  std::string SizeText(int index) const;
  bool IsFolder(int index) const;
  bool IsReadOnly(int index) const;
  // The entry itself, or nullptr past the end.
  const FileEntry* At(int index) const;

  // Newest first; equal entries keep their order.
  void SortByDate();
  // Ascending by byte-wise name comparison; equal entries keep their order.
  void SortByName();
  // Ascending as people read names (NaturalNameLess); equal entries keep their order.
  void SortByNaturalName();

 private:
  std::vector<FileEntry> entries_;
};

// Name order as people read it: runs of digits compare by their value
// ("img2" before "img10"), letters without regard to ASCII case; names that
// are equal so compare byte-wise, so the order never depends on the listing.
bool NaturalNameLess(std::string_view a, std::string_view b);

// "mmm dd yyyy hh:nn:ss" of a time in seconds since the epoch, taken as UTC.
std::string FormatListDate(int64_t seconds);

}  // namespace qh
