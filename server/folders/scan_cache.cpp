#include "server/folders/scan_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>

#include "common/files/folder_scan.h"
#include "common/records/records.h"

namespace qh {

namespace {

constexpr std::array<std::string_view, 3> kThumbnailSuffixes = {".xix.jpg", ".x32.jpg", ".x64.jpg"};

constexpr unsigned kStampMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME |
                                STATX_CTIME;

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

timespec ToTimespec(const statx_timestamp& time) {
  timespec out{};
  out.tv_sec = time.tv_sec;
  out.tv_nsec = time.tv_nsec;
  return out;
}

// Follows symbolic links as the folder scan does; a dangling link is described
// by the link itself.
bool ReadStamp(const std::string& path, DiskStamp& stamp) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, kStampMask, &sx) != 0 &&
      ::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, kStampMask, &sx) != 0)
    return false;
  stamp.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  stamp.inode = sx.stx_ino;
  stamp.mode = sx.stx_mode;
  stamp.size = static_cast<std::int64_t>(sx.stx_size);
  stamp.modified = ToTimespec(sx.stx_mtime);
  stamp.changed = ToTimespec(sx.stx_ctime);
  return true;
}

std::string EntryPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool DiskStamp::operator==(const DiskStamp& other) const {
  return device == other.device && inode == other.inode && mode == other.mode &&
         size == other.size && SameTime(modified, other.modified) &&
         SameTime(changed, other.changed);
}

bool IsAlbumItem(std::string_view name) {
  const std::string lower = AsciiLower(name);
  if (lower == "thumbs.db") return false;
  for (std::string_view suffix : kThumbnailSuffixes)
    if (lower.ends_with(suffix)) return false;
  return true;
}

ItemList ScanAlbumItems(const std::string& folder) {
  TFileList list;
  ScanFolder(list, "", folder, "");
  ItemList items;
  items.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i)
    if (IsAlbumItem(list.At(i)->name)) items.push_back(*list.At(i));
  return items;
}

const ItemList& ScanCache::Items(const std::string& folder, const ShownFor& shown) {
  Folder* kept = Kept(folder);
  if (kept != nullptr && ShownCurrent(*kept, shown(static_cast<int>(kept->items.size()))))
    return kept->items;
  Folder& fresh = Scan(folder);
  shown(static_cast<int>(fresh.items.size()));
  return fresh.items;
}

void ScanCache::Clear() {
  folders_.clear();
  by_path_.clear();
  entries_ = 0;
  uncached_ = Folder{};
}

ScanCache::Folder* ScanCache::Kept(const std::string& folder) {
  auto found = by_path_.find(folder);
  if (found == by_path_.end()) return nullptr;
  DiskStamp now;
  if (!ReadStamp(folder, now) || !(now == found->second->stamp)) {
    Forget(found->second);
    return nullptr;
  }
  folders_.splice(folders_.begin(), folders_, found->second);
  return &folders_.front();
}

ScanCache::Folder& ScanCache::Scan(const std::string& folder) {
  auto old = by_path_.find(folder);
  if (old != by_path_.end()) Forget(old->second);
  Folder entry;
  entry.path = folder;
  entry.scanned = Now();
  // The stamp is taken first: a change during the scan then shows as a new stamp.
  const bool stamped = ReadStamp(folder, entry.stamp);
  entry.items = ScanAlbumItems(folder);
  ++scans_;
  const bool trusted = stamped && OlderThanScan(entry.stamp.changed, entry.scanned);
  if (!trusted || entry.items.size() > limits_.max_entries || limits_.max_folders == 0) {
    uncached_ = std::move(entry);
    return uncached_;
  }
  return Keep(std::move(entry));
}

bool ScanCache::ShownCurrent(Folder& entry, Shown range) const {
  const long long count = static_cast<long long>(entry.items.size());
  const long long first = std::max(range.first, 0);
  const long long last = std::min<long long>(range.last, count - 1);
  for (long long i = first; i <= last; ++i)
    if (!VerifyItem(entry, static_cast<std::size_t>(i))) return false;
  return true;
}

// A sub-folder's cell shows its name alone, which the folder's own stamp
// covers; it only has to be a folder still. A file's cell shows what the scan
// read from it, so its stamp must prove that nothing changed since.
bool ScanCache::VerifyItem(Folder& entry, std::size_t index) const {
  const FileEntry& item = entry.items[index];
  DiskStamp now;
  if (!ReadStamp(EntryPath(entry.path, item.name), now)) return false;
  if (item.is_folder) return S_ISDIR(now.mode);
  auto seen = entry.verified.find(index);
  if (seen != entry.verified.end()) return now == seen->second;
  // Seen for the first time since the scan: a change time older than the scan
  // proves that the scan read the file as it is now.
  if (!OlderThanScan(now.changed, entry.scanned)) return false;
  entry.verified.emplace(index, now);
  return true;
}

bool ScanCache::OlderThanScan(const timespec& time, const timespec& scanned) const {
  return Nanoseconds(time) + limits_.margin_ns < Nanoseconds(scanned);
}

ScanCache::Folder& ScanCache::Keep(Folder&& entry) {
  entries_ += entry.items.size();
  folders_.push_front(std::move(entry));
  by_path_[folders_.front().path] = folders_.begin();
  // The newest folder fits the limits by itself, so it is never the one dropped.
  while (entries_ > limits_.max_entries || folders_.size() > limits_.max_folders)
    Forget(std::prev(folders_.end()));
  return folders_.front();
}

void ScanCache::Forget(FolderList::iterator it) {
  entries_ -= it->items.size();
  by_path_.erase(it->path);
  folders_.erase(it);
}

ScanCache& SharedScanCache() {
  static ScanCache cache;
  return cache;
}

}  // namespace qh
