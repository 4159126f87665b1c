// ConfinedPath::Open and OpenParent: the kernel's confined resolution, the
// walking fallback, and the letter case matched inside the same confinement.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <deque>

#include "common/records/records.h"
#include "server/folders/confined_path.h"

namespace qh {

namespace {

using Names = std::vector<std::string>;

bool& WalkingOnly() {
  static bool walking_only = false;
  return walking_only;
}

std::string Joined(const Names& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += '/';
    out += name;
  }
  return out.empty() ? std::string(".") : out;
}

// openat2 beneath dirfd; -1 with errno ENOSYS where the kernel (or a sandbox,
// EPERM) does not offer it. EAGAIN (a rename raced a ".." inside a link's
// target) is tried again a few times, then fails closed.
int OpenAt2(int dirfd, const std::string& rel, int flags, mode_t mode, std::uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = resolve;
  int fd = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = static_cast<int>(::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how));
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return fd;
}

int Fail(int error) {
  errno = error;
  return -1;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string LinkTarget(const FileHandle& link) {
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(link.get(), "", target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

void PutFirst(std::deque<std::string>& pending, std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.begin(), names.begin(), names.end());
}

// The last name, opened without following a link: a link swapped in since it
// was looked at fails the open (O_PATH would open the link itself: refused).
int OpenLast(int dir, const std::string& name, int flags, mode_t mode) {
  const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
    ::close(fd);
    errno = ELOOP;
    return -1;
  }
  return fd;
}

// The confinement in user space, where openat2 is missing or refused a link
// (it refuses every absolute link, even one that leads back inside): one name
// at a time with O_NOFOLLOW from folders held open, each link read and
// followed here. A relative link's ".." climbs the folders held, never above
// the root; an absolute link must lead into the root's real path.
int OpenResolving(int root_fd, const std::string& root, const Names& names, int flags, mode_t mode) {
  std::vector<FileHandle> held;  // the folders below the root walked through
  std::deque<std::string> pending(names.begin(), names.end());
  int links_followed = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (held.empty()) return Fail(EXDEV);
      held.pop_back();
      continue;
    }
    const int dir = held.empty() ? root_fd : held.back().get();
    FileHandle entry(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry && errno == ENOENT && pending.empty() && (flags & O_CREAT)) return OpenLast(dir, name, flags, mode);
    if (!entry) return -1;
    struct stat st {};
    if (::fstat(entry.get(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
      if (++links_followed > 40) return Fail(ELOOP);
      const std::string target = LinkTarget(entry);
      if (target.empty()) return Fail(ENOENT);
      if (target.front() == '/') {
        const std::string real_root = RealPath(root);
        const bool inside = !real_root.empty() && target.compare(0, real_root.size(), real_root) == 0 &&
                            (target.size() == real_root.size() || target[real_root.size()] == '/' || real_root == "/");
        if (!inside) return Fail(EXDEV);
        held.clear();
        PutFirst(pending, std::string_view(target).substr(real_root.size()));
      } else {
        PutFirst(pending, target);
      }
      continue;
    }
    if (pending.empty()) return OpenLast(dir, name, flags, mode);
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
    held.push_back(std::move(entry));
  }
  return ::openat(held.empty() ? root_fd : held.back().get(), ".", flags | O_CLOEXEC, mode);
}

bool KernelRefused() { return errno == ENOSYS || errno == EPERM; }

// One open of names below root_fd (the folder root) under the link policy.
FileHandle OpenOnce(int root_fd, const std::string& root, const Names& names, int flags, mode_t mode,
                    LinkPolicy links) {
  int fd = -1;
  errno = ENOSYS;
  if (links == LinkPolicy::kLeadAnywhere) {
    if (!WalkingOnly()) fd = OpenAt2(root_fd, Joined(names), flags, mode, RESOLVE_NO_MAGICLINKS);
    if (fd < 0 && KernelRefused()) fd = ::openat(root_fd, Joined(names).c_str(), flags | O_CLOEXEC, mode);
    return FileHandle(fd);
  }
  if (!WalkingOnly()) fd = OpenAt2(root_fd, Joined(names), flags, mode, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
  if (fd < 0 && (KernelRefused() || errno == EXDEV)) fd = OpenResolving(root_fd, root, names, flags, mode);
  return FileHandle(fd);
}

// The entry of the folder whose name equals name without ASCII case (the
// first the folder lists); empty when none.
std::string MatchInFolder(const FileHandle& folder, const std::string& name) {
  const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return {};
  }
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (SameText(entry->d_name, name) && std::string_view(entry->d_name) != "." &&
        std::string_view(entry->d_name) != "..") {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// names in their stored spelling: each folder on the way is opened under the
// same confinement as the file, and a name missing in it is replaced by an
// entry that matches without case. The first name that matches nothing ends
// the matching: it and the names after it are new and keep their spelling.
Names StoredSpelling(int root_fd, const std::string& root, Names names, LinkPolicy links) {
  for (size_t i = 0; i < names.size(); ++i) {
    const Names above(names.begin(), names.begin() + static_cast<long>(i));
    const FileHandle folder = OpenOnce(root_fd, root, above, O_PATH | O_DIRECTORY, 0, links);
    if (!folder) break;
    struct stat st {};
    if (::fstatat(folder.get(), names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    std::string stored = MatchInFolder(folder, names[i]);
    if (stored.empty()) break;
    names[i] = std::move(stored);
  }
  return names;
}

bool Missing() { return errno == ENOENT || errno == ENOTDIR; }

// Opens names below root: the exact spelling first (it almost always exists),
// then the stored spelling. With O_CREAT the stored spelling comes first, so
// that a new name never stands beside an existing one of another case.
FileHandle OpenNames(int root_fd, const std::string& root, const Names& names, int flags, mode_t mode,
                     LinkPolicy links) {
  if (flags & O_CREAT) return OpenOnce(root_fd, root, StoredSpelling(root_fd, root, names, links), flags, mode, links);
  FileHandle file = OpenOnce(root_fd, root, names, flags, mode, links);
  if (file || !Missing() || names.empty()) return file;
  const int first_error = errno;
  const Names stored = StoredSpelling(root_fd, root, names, links);
  if (stored == names) {
    errno = first_error;
    return file;
  }
  return OpenOnce(root_fd, root, stored, flags, mode, links);
}

// The root itself comes from the owner's settings and may be a link.
FileHandle OpenRoot(const std::string& root) {
  return FileHandle(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

void UseWalkingOpensOnly(bool on) { WalkingOnly() = on; }

FileHandle ConfinedPath::Open(int flags, mode_t mode) const {
  const FileHandle root_fd = OpenRoot(root_);
  if (!root_fd) return {};
  return OpenNames(root_fd.get(), root_, segments_, flags, mode, links_);
}

FileHandle ConfinedPath::OpenIn(int root_fd, int flags, mode_t mode) const {
  return OpenNames(root_fd, root_, segments_, flags, mode, links_);
}

std::string ConfinedPath::Relative() const { return Joined(segments_); }

FileHandle ConfinedPath::OpenExactIn(int root_fd, int flags) const {
  return OpenOnce(root_fd, root_, segments_, flags, 0, links_);
}

ConfinedPath ConfinedPath::AsStored() const {
  ConfinedPath stored = *this;
  if (const FileHandle root_fd = OpenRoot(root_))
    stored.segments_ = StoredSpelling(root_fd.get(), root_, segments_, links_);
  return stored;
}

FileHandle ConfinedPath::OpenLinklessIn(int root_fd, int flags) const {
  if (WalkingOnly()) {
    errno = ENOSYS;
    return {};
  }
  const int fd = OpenAt2(root_fd, Joined(segments_), flags, 0,
                         RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  if (fd < 0 && KernelRefused()) errno = ENOSYS;
  return FileHandle(fd);
}

FileHandle ConfinedPath::OpenParent(std::string& leaf) const {
  leaf.clear();
  if (segments_.empty()) {
    errno = EPERM;
    return {};
  }
  const FileHandle root_fd = OpenRoot(root_);
  if (!root_fd) return {};
  Names stored = StoredSpelling(root_fd.get(), root_, segments_, links_);
  leaf = stored.back();
  stored.pop_back();
  return OpenOnce(root_fd.get(), root_, stored, O_PATH | O_DIRECTORY, 0, links_);
}

}  // namespace qh
