/*
 * Reads folders through open descriptors: OpenedFolder opens a folder and records its device and
 * inode, ReadEntries then lists it once, asking the file system for the kind when the directory
 * record gives a link or no kind. FindFile matches a page name exactly before falling back to
 * letter case.
 */
#include "setup/content/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qh {

namespace {

// The kind of an entry whose directory record does not say, or that is a
// link: asked of the file system relative to the open folder.
void AskKind(int dir_fd, unsigned char type, FolderEntry& entry) {
  struct stat st {};
  // A first stat that does not follow links settles anything but a link; only a link needs the
  // second stat that follows it.
  if (type == DT_LNK || type == DT_UNKNOWN) {
    if (::fstatat(dir_fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    entry.is_link = S_ISLNK(st.st_mode);
    if (!entry.is_link) {
      entry.is_folder = S_ISDIR(st.st_mode);
      return;
    }
  }
  // When the link's target cannot be reached, is_folder stays false and the entry counts as a
  // file.
  if (::fstatat(dir_fd, entry.name.c_str(), &st, 0) == 0) entry.is_folder = S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> FolderListing::FindFile(const std::string& name) const {
  const FolderEntry* loose = nullptr;
  for (const FolderEntry& e : entries) {
    if (e.is_folder) continue;
    if (e.name == name) return e.name;
    // Only the first case-blind match is kept, and an exact match later in the list still wins
    // over it.
    if (!loose && e.name.size() == name.size() && ::strcasecmp(e.name.c_str(), name.c_str()) == 0)
      loose = &e;
  }
  if (loose) return loose->name;
  return std::nullopt;
}

int FolderListing::FolderCount() const {
  return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                        [](const FolderEntry& e) { return e.is_folder; }));
}

int FolderListing::FileCount() const {
  return static_cast<int>(entries.size()) - FolderCount();
}

OpenedFolder::OpenedFolder(const std::string& path, bool follow_link) {
  // O_DIRECTORY makes the open fail on a non-folder; without follow_link, O_NOFOLLOW makes it fail
  // on a link.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  fd_ = ::open(path.c_str(), flags);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

OpenedFolder::~OpenedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

FolderListing OpenedFolder::ReadEntries() {
  FolderListing listing;
  listing.device = device_;
  listing.inode = inode_;
  if (fd_ < 0) return listing;
  // fdopendir takes over fd_; if it fails, fd_ stays open and the destructor closes it.
  DIR* dir = ::fdopendir(fd_);
  if (!dir) return listing;
  while (const dirent* d = ::readdir(dir)) {
    std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    if (d->d_type == DT_DIR)
      entry.is_folder = true;
    else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN)
      AskKind(::dirfd(dir), d->d_type, entry);
    listing.entries.push_back(std::move(entry));
  }
  ::closedir(dir);  // closes fd_ as well
  // closedir already closed the descriptor, so fd_ is cleared to keep the destructor from closing
  // it again.
  fd_ = -1;
  return listing;
}

std::optional<FolderListing> ReadFolder(const std::string& path) {
  OpenedFolder folder(path, /*follow_link=*/true);
  if (!folder.ok()) return std::nullopt;
  return folder.ReadEntries();
}

}  // namespace qh
