/*
 * Carries out the file work of the WebDAV side: status, listing, removal, copying, renaming and
 * uploads that appear whole. PlaceOf pairs a folder held open with a leaf name, and RemoveName,
 * CopyName, MoveName and PartialFile all act relative to that descriptor, descending through
 * openat with O_NOFOLLOW. A PartialFile needs Create, then any number of Write calls, then Commit;
 * a file that is not committed is unlinked when the object goes away. Copied files also pass
 * through PartialFile, so a copy appears under its final name only when it is complete.
 */
#include "server/dav/dav_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/messages/message_store.h"

namespace qh {

namespace {

// Listings leave out the temporaries of uploads and copies in progress, and names that
// IsThumbnailName accepts.
bool IsHiddenEntry(std::string_view name) {
  return name == "." || name == ".." || name.substr(0, kPartialPrefix.size()) == kPartialPrefix ||
         IsThumbnailName(name);
}

// 8 random bytes from libsodium become 16 hex digits between the prefix and ".part", so concurrent
// temporaries seldom collide, and Create tries again when one does.
std::string TemporaryName() {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  std::string name(kPartialPrefix);
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    name += hex;
  }
  return name + ".part";
}

// The names in a folder held open, without "." and "..".
std::vector<std::string> NamesIn(int folder_fd) {
  std::vector<std::string> names;
  // "." is reopened so that fdopendir and closedir own a descriptor of their own and the caller's
  // folder_fd stays open.
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

int Errno(bool ok) { return ok ? 0 : errno; }

int RemoveIn(int folder_fd, const std::string& name) {
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW means a link is removed itself and its target is left alone.
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return Errno(::unlinkat(folder_fd, name.c_str(), 0) == 0);
  const FileHandle inner(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner) return errno;
  // Children are removed depth-first before their folder; the first error stops the walk, and what
  // was already removed stays removed.
  for (const std::string& entry : NamesIn(inner.get()))
    if (const int error = RemoveIn(inner.get(), entry)) return error;
  return Errno(::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) == 0);
}

int CopyFileIn(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  const FileHandle source(::openat(from_folder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!source) return errno;
  // The destination folder is opened with O_PATH and duplicated, so the PartialFile owns its own
  // descriptor while this handle closes on return.
  const FileHandle folder(::openat(to_folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  PartialFile copy;
  if (!folder || !copy.Create({FileHandle(::dup(folder.get())), to})) return errno;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (!copy.Write(std::string_view(buffer, static_cast<size_t>(n)))) return errno;
  }
  // On any earlier return the PartialFile's destructor unlinks the temporary, so no half copy is
  // left under the final name.
  return Errno(copy.Commit());
}

int CopyIn(int from_folder, const std::string& from, int to_folder, const std::string& to) {
  struct stat st {};
  if (::fstatat(from_folder, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // A link is skipped and counts as success.
  if (S_ISLNK(st.st_mode)) return 0;  // a link is not copied: it could lead anywhere
  if (!S_ISDIR(st.st_mode)) return CopyFileIn(from_folder, from, to_folder, to);
  // mkdirat fails with EEXIST when the target folder already exists, so a folder cannot be copied
  // onto an existing name.
  if (::mkdirat(to_folder, to.c_str(), 0777) != 0) return errno;
  const FileHandle source(::openat(from_folder, from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const FileHandle target(::openat(to_folder, to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!source || !target) return errno;
  for (const std::string& entry : NamesIn(source.get())) {
    // Temporaries of uploads in progress are not copied.
    if (entry.substr(0, kPartialPrefix.size()) == kPartialPrefix) continue;
    if (const int error = CopyIn(source.get(), entry, target.get(), entry)) return error;
  }
  return 0;
}

}  // namespace

std::optional<struct stat> StatConfined(const ConfinedPath& path) {
  // O_PATH is enough for fstat, so read permission on the file itself is not needed.
  const FileHandle file = path.Open(O_PATH);
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0) return std::nullopt;
  return st;
}

std::vector<FolderEntry> ListConfined(const ConfinedPath& folder) {
  std::vector<FolderEntry> entries;
  const FileHandle dir = folder.Open(O_RDONLY | O_DIRECTORY);
  if (!dir) return entries;
  for (const std::string& name : NamesIn(dir.get())) {
    if (IsHiddenEntry(name)) continue;
    FolderEntry entry{name, {}};
    if (::fstatat(dir.get(), name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(entry.status.st_mode)) {
      // A link is shown as what it leads to, and only when that lies inside.
      const auto child = folder.Child(name);
      // A link whose target is missing or lies outside the folder gives nullopt, and the entry is
      // skipped.
      const auto target = child ? StatConfined(*child) : std::nullopt;
      if (!target) continue;
      entry.status = *target;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

NamePlace PlaceOf(const ConfinedPath& path) {
  NamePlace place;
  // OpenParent fills the leaf name; when it fails the folder handle stays empty and the NamePlace
  // is false.
  place.folder = path.OpenParent(place.leaf);
  return place;
}

PartialFile::~PartialFile() {
  // file_ is still set only when Commit has not succeeded, so the temporary is unlinked.
  if (file_) ::unlinkat(place_.folder.get(), temporary_.c_str(), 0);
}

bool PartialFile::Create(NamePlace place) {
  place_ = std::move(place);
  // Up to 4 random names are tried; an error other than EEXIST stops the tries at once.
  for (int attempt = 0; attempt < 4; ++attempt) {
    temporary_ = TemporaryName();
    file_ = FileHandle(::openat(place_.folder.get(), temporary_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file_ || errno != EEXIST) break;
  }
  return static_cast<bool>(file_);
}

bool PartialFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(file_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is reported as ENOSPC, so callers get a status for it (507 through
    // StatusOf).
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PartialFile::Commit() {
  struct stat old {};
  const char* leaf = place_.leaf.c_str();
  // A folder at the final name refuses the commit with EISDIR. An existing regular file passes its
  // permission bits to the new file; with no old file, the mode is 0666 less the umask.
  if (::fstatat(place_.folder.get(), leaf, &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (S_ISREG(old.st_mode)) ::fchmod(file_.get(), old.st_mode & 0777);
  }
  // The data is synced before the rename, so after a crash the final name never refers to
  // unwritten contents.
  if (::fsync(file_.get()) != 0) return false;
  if (::renameat(place_.folder.get(), temporary_.c_str(), place_.folder.get(), leaf) != 0) return false;
  file_.Reset();  // renamed: nothing left to drop
  return true;
}

int RemoveName(const NamePlace& place) { return RemoveIn(place.folder.get(), place.leaf); }

int CopyName(const NamePlace& from, const NamePlace& to) {
  return CopyIn(from.folder.get(), from.leaf, to.folder.get(), to.leaf);
}

int MoveName(const NamePlace& from, const NamePlace& to) {
  if (::renameat(from.folder.get(), from.leaf.c_str(), to.folder.get(), to.leaf.c_str()) == 0) return 0;
  // Only EXDEV, a rename across file systems, falls back to a copy followed by removal of the
  // source; any other error is returned as it is.
  if (errno != EXDEV) return errno;
  if (const int error = CopyName(from, to)) return error;
  return RemoveName(from);
}

}  // namespace qh
