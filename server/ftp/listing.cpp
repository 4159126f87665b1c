/*
 * Builds the text of FTP listings from a ConfinedPath. BuildListing opens the path and gives one
 * line for a file. For a folder it reads the names through the folder's descriptor, sorts them,
 * and drops dot entries and partial-file names. Each remaining name is checked with EntryStat and
 * then formatted by EntryLine in the chosen kind. The fact helpers parse, echo and format the
 * three facts that OPTS MLST selects. Long listings give local time, while machine facts give UTC.
 */
#include "server/ftp/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/files/partial_names.h"
#include "common/records/records.h"

namespace qh::ftp {

namespace {

// Indexed by tm_mon, which runs from 0 for January to 11.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct tm Local(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

// Walks the nine permission bits from owner read (0400) down to others execute (0001). For
// example, a folder of mode 0755 gives "drwxr-xr-x"; every type other than a folder shows as "-".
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
  // Recent means no more than an hour in the future and less than 183 days old; older or future
  // dates show the year in place of the time.
  const bool recent = t <= now + 3600 && now - t < 183L * 24 * 3600;
  if (recent)
    std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min);
  else
    std::snprintf(buf, sizeof buf, "%s %2d  %04d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900);
  return buf;
}

// The entry's facts, following a symbolic link only while it stays beneath the root.
bool EntryStat(const ConfinedPath& folder, int dir_fd, const std::string& name, struct stat& st) {
  // The entry is first read without following links, and only regular files and folders are
  // listed, so pipes, sockets and devices never appear.
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
  // For a link, Child and Open on the ConfinedPath decide whether it resolves beneath the root;
  // when it does not, the entry is left out, and when it does, st is overwritten with the target's
  // facts.
  auto child = folder.Child(name);
  if (!child) return false;
  FileHandle target = child->Open(O_PATH);
  return target && ::fstat(target.get(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

std::vector<std::string> FolderNames(int dir_fd) {
  std::vector<std::string> names;
  // BuildListing opens the folder with O_PATH, which cannot be read, so "." is reopened readable;
  // fdopendir then owns this second descriptor, and closedir leaves the caller's one open.
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    // The descriptor passes to the DIR only when fdopendir succeeds, so on failure it is closed
    // here.
    if (fd >= 0) ::close(fd);
    return names;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != ".." && !IsPartialFileName(name)) names.emplace_back(name);
  }
  ::closedir(dir);
  // Sorting by byte value gives the same order on every listing, whatever order readdir returned.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string FactsFeature(const MachineFacts& chosen) {
  return std::string("type") + (chosen.type ? "*" : "") + ";size" + (chosen.size ? "*" : "") +
         ";modify" + (chosen.modify ? "*" : "") + ";";
}

// Tokens are split on ';' and compared in lower case. For example, "Type;Modify" sets type and
// modify and clears size, and an unknown token is ignored.
MachineFacts ChooseFacts(std::string_view list) {
  MachineFacts chosen{false, false, false};
  while (!list.empty()) {
    const size_t end = std::min(list.find(';'), list.size());
    const std::string fact = AsciiLower(list.substr(0, end));
    if (fact == "type") chosen.type = true;
    if (fact == "size") chosen.size = true;
    if (fact == "modify") chosen.modify = true;
    // Capping at size lets a last token without a trailing ';' still end the loop.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return chosen;
}

std::string ChosenFacts(const MachineFacts& chosen) {
  return std::string(chosen.type ? "type;" : "") + (chosen.size ? "size;" : "") +
         (chosen.modify ? "modify;" : "");
}

std::string FactsOf(const struct stat& st, const MachineFacts& chosen) {
  const bool folder = S_ISDIR(st.st_mode);
  std::string facts;
  if (chosen.type) facts += folder ? "type=dir;" : "type=file;";
  // Folders carry no size fact, even when size is chosen.
  if (chosen.size && !folder) facts += "size=" + std::to_string(st.st_size) + ";";
  if (chosen.modify) facts += "modify=" + MachineTime(st.st_mtime) + ";";
  return facts;
}

bool PathFacts(const ConfinedPath& path, const MachineFacts& chosen, std::string& out) {
  FileHandle target = path.Open(O_PATH);
  struct stat st {};
  if (!target || ::fstat(target.get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
    return false;
  out = FactsOf(st, chosen);
  return true;
}

std::string EntryLine(ListingKind kind, std::string_view name, const struct stat& st, std::time_t now,
                      const MachineFacts& facts) {
  std::string line;
  if (kind == ListingKind::Names) {
    line = std::string(name);
  } else if (kind == ListingKind::Machine) {
    line = FactsOf(st, facts) + " " + std::string(name);
  } else {
    char buf[96];
    // The link count is capped at 999 to keep its three-character column, the size is
    // right-aligned in ten characters, and owner and group are always "ftp".
    std::snprintf(buf, sizeof buf, "%s %3u ftp      ftp      %10llu %s ", ModeText(st.st_mode).c_str(),
                  static_cast<unsigned>(std::min<nlink_t>(st.st_nlink, 999)),
                  static_cast<unsigned long long>(st.st_size), DateText(st.st_mtime, now).c_str());
    line = buf + std::string(name);
  }
  return line + "\r\n";
}

std::string VirtualFolderLine(ListingKind kind, std::string_view name, std::time_t now,
                              const MachineFacts& facts) {
  struct stat st {};
  // A made-up folder entry: mode 0777, one link, size 0 and dated now, so it formats like a real
  // folder.
  st.st_mode = S_IFDIR | 0777;
  st.st_nlink = 1;
  st.st_mtime = now;
  return EntryLine(kind, name, st, now, facts);
}

std::string MachineTime(std::time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

bool BuildListing(const ConfinedPath& path, ListingKind kind, std::time_t now, std::string& out,
                  const MachineFacts& facts) {
  // O_PATH suffices both for fstat and as the base that FolderNames and EntryStat open relative
  // to.
  FileHandle target = path.Open(O_PATH);
  struct stat st {};
  if (!target || ::fstat(target.get(), &st) != 0) return false;
  // A single file is listed under its own leaf name, as one line.
  if (S_ISREG(st.st_mode)) {
    out += EntryLine(kind, path.Leaf(), st, now, facts);
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return false;
  for (const std::string& name : FolderNames(target.get())) {
    struct stat entry {};
    if (EntryStat(path, target.get(), name, entry)) out += EntryLine(kind, name, entry, now, facts);
  }
  return true;
}

}  // namespace qh::ftp
