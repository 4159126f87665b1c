#include "server/folders/thumbnail_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/files/app_path.h"
#include "common/records/records.h"
#include "server/folders/spelling_on_disk.h"

namespace qh {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A thumbnail is never made again once stored, so it must reach the disk
// before it has a name: after a crash a named but empty file would stay.
bool WriteDurably(int fd, std::string_view bytes) { return WriteAll(fd, bytes) && ::fdatasync(fd) == 0; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// -1 with errno EOPNOTSUPP (or EISDIR, EINVAL) where the file system has no
// unnamed files.
int OpenUnnamed(const std::string& path) {
  return ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
}

StoreOutcome StoreUnnamed(int fd, const std::string& path, std::string_view jpeg) {
  StoreOutcome outcome = StoreOutcome::kFailed;
  if (WriteDurably(fd, jpeg)) {
    // Linking by descriptor needs a capability; the descriptor's /proc name does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
      outcome = StoreOutcome::kStored;
    else if (errno == EEXIST)
      outcome = StoreOutcome::kPresent;
  }
  ::close(fd);
  return outcome;
}

StoreOutcome StoreRenamed(const std::string& path, std::string_view jpeg) {
  // The temporary name ends like the thumbnail itself, so that one left by a
  // crash is never listed as a picture of its own nor made into a thumbnail.
  const std::string_view suffix = kStoredThumbnailSuffix;
  std::string temp = path.substr(0, path.size() - (path.ends_with(suffix) ? suffix.size() : 0)) +
                     ".XXXXXX" + std::string(suffix);
  const int fd = ::mkostemps(temp.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return StoreOutcome::kFailed;
  bool ok = ::fchmod(fd, 0644) == 0 && WriteDurably(fd, jpeg);
  ok = ::close(fd) == 0 && ok;
  // Another maker's whole file may be replaced by this whole file: both are the same picture.
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return StoreOutcome::kStored;
  ::unlink(temp.c_str());
  return StoreOutcome::kFailed;
}

}  // namespace

StoreOutcome StoreThumbnailFile(const std::string& path, std::string_view jpeg) {
  const int fd = OpenUnnamed(path);
  if (fd >= 0) return StoreUnnamed(fd, path, jpeg);
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return StoreOutcome::kFailed;
  return StoreRenamed(path, jpeg);
}

namespace {

constexpr size_t kThumbnailEndingLength = 8;  // ".xix.jpg", ".x32.jpg", ".x64.jpg"

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool HasCaseTwin(const std::string& picture) {
  const size_t slash = picture.rfind('/');
  if (slash == std::string::npos || !IsRegularFile(picture)) return false;
  const std::string name = picture.substr(slash + 1);
  const std::string lower = AsciiLower(name);
  DIR* dir = ::opendir(picture.substr(0, slash + 1).c_str());
  if (dir == nullptr) return false;
  bool twin = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name != name && AsciiLower(entry->d_name) == lower) {
      twin = true;
      break;
    }
  }
  ::closedir(dir);
  return twin;
}

std::string FindThumbnailFile(const std::string& root, const std::string& path, LinkPolicy links) {
  if (IsRegularFile(path)) return path;
  const std::string found = SpellingOnDisk(root, path, links);
  if (found == path || !IsRegularFile(found) || path.size() <= kThumbnailEndingLength) return {};
  // Another case of the name may belong to the picture's twin.
  if (HasCaseTwin(path.substr(0, path.size() - kThumbnailEndingLength))) return {};
  return found;
}

}  // namespace qh
