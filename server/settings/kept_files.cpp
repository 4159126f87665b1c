#include "server/settings/kept_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace qh {

namespace {

std::atomic<std::size_t> limit{0};
std::atomic<std::size_t> count{0};

using NameInFolder = FolderNameWatch::NameInFolder;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// The way to a file: each folder after the held one opened without following
// a link, and each name looked up in the folder before it.
struct Way {
  std::vector<FileHandle> folders;
  std::vector<NameInFolder> lookups;
  std::vector<Identity> reached;  // what each lookup led to, the file last
};

bool WalkTo(int folder_fd, const std::vector<std::string>& names, const struct stat& file, Way& way) {
  int folder = folder_fd;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    FileHandle next(::openat(folder, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!next || ::fstat(next.get(), &status) != 0) return false;
    way.lookups.push_back({folder, names[i]});
    way.reached.push_back(IdentityOf(status));
    folder = next.get();
    way.folders.push_back(std::move(next));
  }
  way.lookups.push_back({folder, names.back()});
  way.reached.push_back(IdentityOf(file));
  return true;
}

// Looked up now, without following a link, each name still leads where the
// walk went: a change made before its watch was in place shows here, one
// made after it raises the flag.
bool StillTheWay(const Way& way) {
  for (std::size_t i = 0; i < way.lookups.size(); ++i) {
    struct stat status {};
    if (::fstatat(way.lookups[i].folder, way.lookups[i].name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(status) != way.reached[i])
      return false;
  }
  return true;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The name still leads to the file kept, and nothing but its contents
// changed (which the descriptor reads as they are now): a rename or a new
// link changes its ctime without its mtime, and is then judged by a fresh
// open; its mode and owners are compared as well, since a chmod made
// together with a write shows a new mtime too.
bool StillGood(const struct stat& was, const struct stat& now) {
  if (IdentityOf(now) != IdentityOf(was) || !S_ISREG(now.st_mode)) return false;
  if (now.st_mode != was.st_mode || now.st_uid != was.st_uid || now.st_gid != was.st_gid) return false;
  return SameTime(was.st_ctim, now.st_ctim) || !SameTime(was.st_mtim, now.st_mtim);
}

}  // namespace

void KeptFiles::SetLimit(std::size_t files) { limit.store(files, std::memory_order_relaxed); }
std::size_t KeptFiles::Limit() { return limit.load(std::memory_order_relaxed); }
std::size_t KeptFiles::Count() { return count.load(std::memory_order_relaxed); }

// The name is looked at, not the descriptor: what it leads to now is known
// then without waiting for the watch's news, which the event loop may not
// have read yet when a request's bytes were read straight after an answer.
FileHandle KeptFiles::Find(int folder_fd, const std::string& relative) {
  const auto found = files_.find(relative);
  if (found == files_.end()) return {};
  Kept& kept = *found->second;
  struct stat now {};
  if (kept.changed->load(std::memory_order_relaxed) ||
      ::fstatat(folder_fd, relative.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !StillGood(kept.status, now)) {
    Drop(found);
    return {};
  }
  kept.status = now;
  kept.last_used = ++uses_;
  return FileHandle::Shared(kept.file.get(), found->second, &kept.status);
}

FileHandle KeptFiles::Keep(int folder_fd, const std::vector<std::string>& names, const std::string& relative,
                           FileHandle file) {
  if (Limit() == 0) return file;
  auto kept = std::make_shared<Kept>();
  if (!file || names.empty() || ::fstat(file.get(), &kept->status) != 0 || !S_ISREG(kept->status.st_mode))
    return file;
  Way way;
  if (!WalkTo(folder_fd, names, kept->status, way)) return file;
  kept->changed = FolderNameWatch::WatchEntries(way.lookups);
  if (!kept->changed || !StillTheWay(way) || !MakeRoom()) return file;
  kept->file = std::move(file);
  kept->last_used = ++uses_;
  const auto [at, added] = files_.insert_or_assign(relative, kept);
  if (added) count.fetch_add(1, std::memory_order_relaxed);
  return FileHandle::Shared(kept->file.get(), kept, &kept->status);
}

void KeptFiles::Drop(std::unordered_map<std::string, std::shared_ptr<Kept>>::iterator kept) {
  files_.erase(kept);
  count.fetch_sub(1, std::memory_order_relaxed);
}

bool KeptFiles::MakeRoom() {
  const std::size_t most = Limit();
  const bool folder_full = files_.size() >= std::max<std::size_t>(most / 2, 1);
  if (most == 0 || (!folder_full && Count() < most)) return most > 0;
  if (files_.empty()) return false;
  const auto oldest = std::min_element(files_.begin(), files_.end(), [](const auto& a, const auto& b) {
    return a.second->last_used < b.second->last_used;
  });
  Drop(oldest);
  return true;
}

void KeptFiles::Clear() {
  count.fetch_sub(files_.size(), std::memory_order_relaxed);
  files_.clear();
}

}  // namespace qh
