// The item lists of album folders, kept between requests.
//
// An album page lists the whole folder but shows ten entries of it, so a
// folder is scanned once and its list is reused while the folder stays the
// same. Reuse never shows stale text: the list's names, number and order are
// trusted only while the folder's own change times are what they were at the
// scan, and the entries a page shows are compared one by one with the disk
// before they are used. Change times are trusted only when they are older
// than the scan by a margin, since a file system may stamp two changes in
// quick succession with the same time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/files/file_list.h"

namespace qh {

using ItemList = std::vector<FileEntry>;

// False for the names album pages never list: stored and computed thumbnails
// (".xix.jpg", ".x32.jpg", ".x64.jpg") and "thumbs.db", in any letter case.
bool IsAlbumItem(std::string_view name);

// The folder scan as album pages list it, read afresh from the disk.
ItemList ScanAlbumItems(const std::string& folder);

// What the disk says about a file or folder: equal stamps mean no change.
struct DiskStamp {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  std::int64_t size = 0;
  timespec modified{};  // last change of the contents
  timespec changed{};   // last change of anything, extended attributes included
  bool operator==(const DiskStamp& other) const;
};

class ScanCache {
 public:
  struct Limits {
    std::size_t max_entries = 100000;  // entries of all folders together (15 to 30 MB)
    std::size_t max_folders = 256;     // folders kept at once
    // Change times this close to a scan (or newer) prove nothing; FAT keeps
    // times in two-second steps, other file systems in clock ticks.
    std::int64_t margin_ns = 3'000'000'000;
  };

  ScanCache() : ScanCache(Limits{}) {}
  explicit ScanCache(Limits limits) : limits_(limits) {}

  // Which entries a page shows, once it knows how many the folder holds.
  struct Shown {
    int first = 0;
    int last = -1;
  };
  using ShownFor = std::function<Shown(int total)>;

  // The items of folder, with every entry that shown() names current. shown is
  // asked again when the folder had to be read anew; its last answer is the
  // one that fits the list returned. The list stays valid until the next call.
  const ItemList& Items(const std::string& folder, const ShownFor& shown);
  // Forgets every folder.
  void Clear();
  // How many times a folder was read from the disk (tests and measurements).
  std::size_t scans() const { return scans_; }

 private:
  struct Folder {
    std::string path;
    DiskStamp stamp;     // the folder itself, taken before the scan
    timespec scanned{};  // when the scan began
    ItemList items;      // the listed entries, in scan order
    // The stamps of the entries shown so far, by index, as they were verified.
    std::unordered_map<std::size_t, DiskStamp> verified;
  };
  using FolderList = std::list<Folder>;

  // The kept list of folder when the folder has not changed since its scan.
  Folder* Kept(const std::string& folder);
  // Reads the folder; keeps the result when it may be trusted later.
  Folder& Scan(const std::string& folder);
  bool ShownCurrent(Folder& entry, Shown range) const;
  bool VerifyItem(Folder& entry, std::size_t index) const;
  // True when a change at time would have been stamped before the scan began.
  bool OlderThanScan(const timespec& time, const timespec& scanned) const;
  Folder& Keep(Folder&& entry);
  void Forget(FolderList::iterator it);

  Limits limits_;
  FolderList folders_;  // most recently used first
  std::unordered_map<std::string, FolderList::iterator> by_path_;
  std::size_t entries_ = 0;
  std::size_t scans_ = 0;
  Folder uncached_;  // a folder too large to keep, valid until the next call
};

// The cache that the album pages of this process share.
ScanCache& SharedScanCache();

}  // namespace qh
