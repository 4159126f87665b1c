/*
 * Gives private files and folders modes no more open than the folder that holds them.
 * ModeWithinFolder works out a new entry's mode from its folder's group and others' search bits,
 * and MakeFoldersWithin applies it to each folder it creates. TightenTree and MakeFilePrivate both
 * go through Narrow, which only ever removes bits. Whether the group keeps read access depends on
 * the set-group-ID bit of the top folder or the parent folder.
 */
#include "common/files/private_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace qh {

namespace {

namespace fs = std::filesystem;

bool GroupChosen(const struct stat& folder) { return (folder.st_mode & S_ISGID) != 0; }

// The bits a private entry keeps: the owner's, and the group's read (and
// search, for a folder) where the owner chose a group.
mode_t KeptBits(bool folder, bool group_chosen) {
  mode_t kept = S_IRWXU | S_ISUID | S_ISVTX;
  // Example: with a group chosen, a file at 0644 becomes 0644 & 07740 = 0640; without one it
  // becomes 0644 & 05700 = 0600.
  if (group_chosen) kept |= S_ISGID | S_IRGRP | (folder ? S_IXGRP : 0);
  return kept;
}

// chmod on a name just checked with lstat: a link is never passed to it.
bool Narrow(const std::string& path, const struct stat& st, bool group_chosen, TightenCount& count) {
  const bool folder = S_ISDIR(st.st_mode);
  // Links, devices and other non-regular entries are never changed or counted.
  if (!folder && !S_ISREG(st.st_mode)) return false;
  const mode_t now = st.st_mode & 07777;
  const mode_t wanted = now & KeptBits(folder, group_chosen);
  // An entry with nothing to remove gets no chmod and no count, so a second run changes nothing.
  if (wanted == now) return false;
  if (::chmod(path.c_str(), wanted) != 0) {
    ++count.failed;
    return false;
  }
  ++(folder ? count.folders : count.files);
  return true;
}

}  // namespace

mode_t ModeWithinFolder(const std::string& folder, mode_t wanted) {
  struct stat st {};
  // A folder that stat cannot read lets only the owner's bits through.
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return wanted & S_IRWXU;
  mode_t mode = wanted & S_IRWXU;
  // Example: a folder at 0750 with a wanted mode of 0755 gives 0750, since others may not search
  // the folder.
  if ((st.st_mode & S_IXGRP) != 0) mode |= wanted & S_IRWXG;
  if ((st.st_mode & S_IXOTH) != 0) mode |= wanted & S_IRWXO;
  return mode;
}

bool MakeFoldersWithin(const std::string& folder) {
  const fs::path path = fs::path(folder).lexically_normal();
  fs::path made;
  for (const fs::path& part : path) {
    if (part.empty()) continue;
    // Each new folder's mode is decided by the folder it is made in, which is the path built so
    // far, or "." for the first part.
    const fs::path parent = made.empty() ? fs::path(".") : made;
    made /= part;
    if (part == "/" || part == "." || part == "..") continue;
    // EEXIST is accepted so that existing parts pass; the final stat still fails when the whole
    // path exists but is not a folder.
    if (::mkdir(made.c_str(), ModeWithinFolder(parent.string(), 0755)) != 0 && errno != EEXIST)
      return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void TightenTree(const std::string& folder, TightenCount& count) {
  struct stat top {};
  if (::lstat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return;
  const bool group_chosen = GroupChosen(top);
  // The top folder is narrowed as well; group_chosen was read before this, and Narrow keeps its
  // set-group-ID bit anyway.
  Narrow(folder, top, group_chosen, count);
  std::error_code error;
  // The iterator does not enter linked folders; each entry is checked with lstat.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0) Narrow(it->path(), st, group_chosen, count);
  }
}

bool MakeFilePrivate(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  struct stat parent {};
  const bool group_chosen = ::stat(folder.empty() ? "." : folder.c_str(), &parent) == 0 && GroupChosen(parent);
  // O_EXCL with O_NOFOLLOW creates only a missing name and never through a link; the process umask
  // can narrow the mode further.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        group_chosen ? 0640 : 0600);
  if (fd >= 0) return ::close(fd) == 0;
  struct stat st {};
  // lstat reports a link at the name as a link, so Narrow refuses it and false is returned.
  if (::lstat(path.c_str(), &st) != 0) return false;
  TightenCount count;
  return Narrow(path, st, group_chosen, count);
}

}  // namespace qh
