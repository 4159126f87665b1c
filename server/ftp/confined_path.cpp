/*
 * Make splits a client path into names, refusing ".." and NUL, and pairs them with a root folder;
 * Parent and Child derive further paths from it. Open and OpenParent first map the names to their
 * stored spelling through StoredNames and ResolveCase, then OpenBeneath opens the root and
 * resolves the names below it, by openat2 with RESOLVE_BENEATH when offered, otherwise by walking
 * one name at a time with O_NOFOLLOW. UseWalkingOpensOnly sets a process-wide flag that forces the
 * walking route.
 */
#include "server/ftp/confined_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "common/files/app_path.h"

namespace qh::ftp {

namespace {

// Joins the first count names with '/'; with none it gives ".", so the open targets the root
// itself.
std::string Join(const std::vector<std::string>& names, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (!out.empty()) out += '/';
    out += names[i];
  }
  return out.empty() ? std::string(".") : out;
}

// The switch read by every OpenBeneath call, shared by the whole process.
bool& WalkingOnly() {
  static bool walking_only = false;
  return walking_only;
}

// Opens rel beneath dirfd with the kernel's own containment check; -1 with
// errno ENOSYS where the kernel (or a sandbox) does not offer openat2.
int OpenAt2(int dirfd, const std::string& rel, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  // RESOLVE_NO_MAGICLINKS also refuses magic links such as those under /proc, which resolve
  // without regard to the path.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how));
}

// The fallback: one name at a time, never through a symbolic link.
int OpenWalking(int dirfd, const std::vector<std::string>& names, int flags, mode_t mode) {
  // No names means the root itself, opened with the caller's flags.
  if (names.empty()) return ::openat(dirfd, ".", flags | O_CLOEXEC, mode);
  FileHandle folder(::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
  // Every name but the last is opened as an O_PATH folder with O_NOFOLLOW, so a link in the middle
  // fails; the loop stops once folder is empty.
  for (size_t i = 0; i + 1 < names.size() && folder; ++i)
    folder = FileHandle(::openat(folder.get(), names[i].c_str(),
                                 O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return -1;
  int fd = ::openat(folder.get(), names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  struct stat st {};
  // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  return fd;
}

FileHandle OpenBeneath(const std::string& root, const std::vector<std::string>& names,
                       size_t count, int flags, mode_t mode) {
  // The root itself comes from the owner's settings and may be a link.
  FileHandle root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return {};
  int fd = -1;
  // Preset so that, when openat2 is skipped, the check below still takes the fallback.
  errno = ENOSYS;
  if (!WalkingOnly()) fd = OpenAt2(root_fd.get(), Join(names, count), flags, mode);
  // EPERM falls back too, as a sandbox may refuse the call that way; other errors, such as EXDEV
  // for a path leading out of the root, are kept.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    std::vector<std::string> part(names.begin(), names.begin() + static_cast<long>(count));
    fd = OpenWalking(root_fd.get(), part, flags, mode);
  }
  return FileHandle(fd);
}

}  // namespace

void UseWalkingOpensOnly(bool on) { WalkingOnly() = on; }

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<ConfinedPath> ConfinedPath::Make(std::string root, std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return std::nullopt;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::vector<std::string> names;
  size_t start = 0;
  // The <= takes the name after the last separator; "a//b/" gives the names a and b.
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view name = relative.substr(start, end - start);
    if (name == "..") return std::nullopt;
    if (!name.empty() && name != ".") names.emplace_back(name);
    start = end + 1;
  }
  return ConfinedPath(std::move(root), std::move(names));
}

ConfinedPath ConfinedPath::Parent() const {
  std::vector<std::string> names = names_;
  if (!names.empty()) names.pop_back();
  return ConfinedPath(root_, std::move(names));
}

std::optional<ConfinedPath> ConfinedPath::Child(std::string_view name) const {
  if (!IsPlainName(name)) return std::nullopt;
  std::vector<std::string> names = names_;
  names.emplace_back(name);
  return ConfinedPath(root_, std::move(names));
}

std::vector<std::string> ConfinedPath::StoredNames() const {
  if (names_.empty()) return {};
  // A root of "/" takes no extra separator, giving "/a/b" rather than "//a/b".
  const std::string joined = root_ + (root_ == "/" ? "" : "/") + Join(names_, names_.size());
  const std::string resolved = ResolveCase(joined);
  const std::string prefix = root_ == "/" ? "/" : root_ + "/";
  // A resolved path that no longer starts with the root is not used.
  if (resolved.compare(0, prefix.size(), prefix) != 0) return names_;
  std::optional<ConfinedPath> stored = Make(root_, resolved.substr(prefix.size()));
  // Matching by case never changes how many names there are; if it did, the
  // names as given are the safe answer.
  if (!stored || stored->names_.size() != names_.size()) return names_;
  return stored->names_;
}

FileHandle ConfinedPath::Open(int flags, mode_t mode) const {
  std::vector<std::string> names = StoredNames();
  return OpenBeneath(root_, names, names.size(), flags, mode);
}

FileHandle ConfinedPath::OpenParent(std::string& leaf) const {
  leaf.clear();
  // The root has no parent or last name, so this is refused with EPERM.
  if (names_.empty()) {
    errno = EPERM;
    return {};
  }
  std::vector<std::string> names = StoredNames();
  leaf = names.back();
  // Opens the first size-1 names as the parent folder; for names a, b, c it opens a/b and leaf is
  // c.
  return OpenBeneath(root_, names, names.size() - 1, O_PATH | O_DIRECTORY, 0);
}

}  // namespace qh::ftp
