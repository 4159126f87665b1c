#include "server/ftp/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qh::ftp {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct tm Local(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

std::string ModeText(mode_t mode) {
  std::string text = S_ISDIR(mode) ? "d" : "-";
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) text += (mode & (0400 >> i)) ? letters[i] : '-';
  return text;
}

// "Mmm dd hh:nn" within half a year of now, "Mmm dd  yyyy" otherwise, as ls does.
std::string DateText(std::time_t t, std::time_t now) {
  struct tm tm = Local(t);
  char buf[32];
  const bool recent = t <= now + 3600 && now - t < 183L * 24 * 3600;
  if (recent)
    std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min);
  else
    std::snprintf(buf, sizeof buf, "%s %2d  %04d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
  return buf;
}

// The entry's facts, following a symbolic link only while it stays beneath the root.
bool EntryStat(const ConfinedPath& folder, int dir_fd, const std::string& name, struct stat& st) {
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
  auto child = folder.Child(name);
  if (!child) return false;
  FileHandle target = child->Open(O_PATH);
  return target && ::fstat(target.get(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

std::vector<std::string> FolderNames(int dir_fd) {
  std::vector<std::string> names;
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    if (fd >= 0) ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string EntryLine(ListingKind kind, std::string_view name, const struct stat& st, std::time_t now) {
  std::string line;
  if (kind == ListingKind::Names) {
    line = std::string(name);
  } else if (kind == ListingKind::Machine) {
    line = S_ISDIR(st.st_mode) ? "type=dir;" : "type=file;size=" + std::to_string(st.st_size) + ";";
    line += "modify=" + MachineTime(st.st_mtime) + "; " + std::string(name);
  } else {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %3u ftp      ftp      %10llu %s ", ModeText(st.st_mode).c_str(),
                  static_cast<unsigned>(std::min<nlink_t>(st.st_nlink, 999)),
                  static_cast<unsigned long long>(st.st_size), DateText(st.st_mtime, now).c_str());
    line = buf + std::string(name);
  }
  return line + "\r\n";
}

std::string VirtualFolderLine(ListingKind kind, std::string_view name, std::time_t now) {
  if (kind == ListingKind::Names) return std::string(name) + "\r\n";
  if (kind == ListingKind::Machine)
    return "type=dir;modify=" + MachineTime(now) + "; " + std::string(name) + "\r\n";
  struct tm tm = Local(now);
  char buf[64];
  std::snprintf(buf, sizeof buf, "drwxrwxrwx   1 ftp      ftp            %04d %s %02d %02d:%02d ",
                tm.tm_year + 1900, kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf + std::string(name) + "\r\n";
}

std::string MachineTime(std::time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

bool BuildListing(const ConfinedPath& path, ListingKind kind, std::time_t now, std::string& out) {
  FileHandle target = path.Open(O_PATH);
  struct stat st {};
  if (!target || ::fstat(target.get(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    out += EntryLine(kind, path.Leaf(), st, now);
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return false;
  for (const std::string& name : FolderNames(target.get())) {
    struct stat entry {};
    if (EntryStat(path, target.get(), name, entry)) out += EntryLine(kind, name, entry, now);
  }
  return true;
}

}  // namespace qh::ftp
