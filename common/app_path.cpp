/*
 * Turns stored application paths into real paths on a case-sensitive file system. ExpandAppPath
 * lower-cases the stored text, puts the program folder in place of "[app]", unifies separators,
 * and leaves it to ResolveCase to find each component's actual spelling on disk. The program
 * folder comes from /proc/self/exe unless SetProgramFolder replaces it. The file tests and the
 * name helpers accept both '/' and '\'.
 */
#include "common/app_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "common/records.h"

namespace qh {

namespace {

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // readlink does not add a terminator, so n gives the length. On failure the folder falls back to
  // "./".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string& ProgramFolderStorage() {
  static std::string folder = ExecutableFolder();
  return folder;
}

// The entry of folder whose name equals name without ASCII case; empty when none.
std::string MatchEntry(const std::string& folder, std::string_view name) {
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return {};
  std::string found;
  // When several entries differ only in case, the first one readdir returns wins.
  while (dirent* e = ::readdir(dir)) {
    if (SameText(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool Exists(const std::string& path) {
  // lstat makes a dangling symbolic link count as existing.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

const std::string& ProgramFolder() { return ProgramFolderStorage(); }

void SetProgramFolder(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  ProgramFolderStorage() = std::move(folder);
}

std::string NormalizeSeparators(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string ExpandAppPath(std::string_view stored) {
  // The whole stored text is lower-cased, so "[APP]" is also found. The program folder is inserted
  // as it is, and only ResolveCase brings back the on-disk case. Example: "[app]Data\x.txt"
  // becomes "<program folder>data/x.txt" before resolution.
  std::string path = AsciiLower(stored);
  size_t marker = path.find("[app]");
  if (marker != std::string::npos) path.replace(marker, 5, ProgramFolder());
  return ResolveCase(NormalizeSeparators(path));
}

std::string ResolveCase(const std::string& path) {
  // A path that exists exactly as given skips the directory scans.
  if (path.empty() || Exists(path)) return path;
  std::string resolved;
  size_t pos = 0;
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  // Once a component has no match, no further folders are read: the remaining components are
  // appended as written. The result can then name a path that does not exist.
  bool matching = true;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      if (matching && !Exists(candidate)) {
        std::string entry = MatchEntry(resolved.empty() ? "." : resolved, part);
        if (entry.empty())
          matching = false;
        else
          candidate = resolved + entry;
      }
      resolved = candidate;
    }
    if (slash == std::string::npos) break;
    resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(ResolveCase(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return ::stat(ResolveCase(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtractFileExt(std::string_view name) {
  size_t dot = name.find_last_of("./\\");
  // Only a dot after the last separator starts an extension. Example: "a.b/c" has none, and
  // "x.tar.gz" gives ".gz".
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

std::string ExtractFilePath(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

}  // namespace qh
