/*
 * Maps stored paths onto the file system: the program folder, taken from /proc/self/exe unless
 * SetProgramFolder replaced it, stands for an "[app]" marker, separators are normalised, and
 * ResolveCase repairs letter case one component at a time. To repair case, MatchEntry lists a
 * folder and looks names up by their ASCII lower-cased form. It uses a per-thread cache keyed by
 * folder path and checked against the folder's stat stamp. FileExists and FolderExists run
 * ResolveCase first, so they ignore letter case, and the Extract functions split on either '/' or
 * '\'.
 */
#include "common/files/app_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <unordered_map>

#include "common/records/records.h"

namespace qh {

namespace {

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // readlink does not NUL-terminate, so the returned length n is used, and one byte of the buffer
  // is held back. On failure the result is "./".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string exe(buf, static_cast<size_t>(n));
  // Keeps the trailing slash: "/opt/x/bin/server" gives "/opt/x/bin/".
  return exe.substr(0, exe.rfind('/') + 1);
}

std::string& ProgramFolderStorage() {
  // Filled from the executable on first use, even when that first use is SetProgramFolder
  // overwriting it.
  static std::string folder = ExecutableFolder();
  return folder;
}

constexpr size_t kMaxCachedNames = 50000;

// The names of one folder by their lower-cased spelling (the first entry that
// the folder lists wins), valid while the folder's stamp is unchanged.
struct FolderNames {
  struct stat stamp {};
  std::unordered_map<std::string, std::string> by_lower;
};

// Device and inode catch a different folder now at the same path; mtime and ctime, with
// nanoseconds, catch entries added, removed or renamed.
bool SameStamp(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

FolderNames ListFolder(const std::string& folder, const struct stat& stamp) {
  FolderNames names;
  names.stamp = stamp;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) names.by_lower.try_emplace(AsciiLower(e->d_name), e->d_name);
    ::closedir(dir);
  }
  return names;
}

// The entry of folder whose name equals name without ASCII case; empty when none.
// Misses are frequent (every page address that is not a file asks), so the
// listing of a folder is kept while its stamp shows no change. A folder changed
// within the last two seconds is read afresh: two changes in one clock tick
// would leave the stamp as it was.
std::string MatchEntry(const std::string& folder_path, std::string_view name) {
  const std::string folder = folder_path.empty() ? "/" : folder_path;
  struct stat st {};
  // Anything but an existing folder has no entries to match.
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  // Held per thread, so lookups need no lock. Once 64 folders are held, the whole cache is dropped
  // rather than one entry evicted.
  thread_local std::unordered_map<std::string, FolderNames> cache;
  auto it = cache.find(folder);
  if (it == cache.end() || !SameStamp(it->second.stamp, st)) {
    if (cache.size() >= 64) cache.clear();
    FolderNames names = ListFolder(folder, st);
    const bool settled =
        std::time(nullptr) - st.st_mtim.tv_sec >= 2 && std::time(nullptr) - st.st_ctim.tv_sec >= 2;
    // Example: a folder whose mtime is the current second is listed and answered, but not stored,
    // so the next call lists it again. Listings above kMaxCachedNames entries are treated the same
    // way.
    if (!settled || names.by_lower.size() > kMaxCachedNames) {
      auto hit = names.by_lower.find(AsciiLower(name));
      return hit == names.by_lower.end() ? std::string() : hit->second;
    }
    it = cache.insert_or_assign(folder, std::move(names)).first;
  }
  auto hit = it->second.by_lower.find(AsciiLower(name));
  return hit == it->second.by_lower.end() ? std::string() : hit->second;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat, so a dangling symbolic link counts as existing and is not case-matched.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

const std::string& ProgramFolder() { return ProgramFolderStorage(); }

void SetProgramFolder(std::string folder) {
  // An empty folder becomes "/".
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
  // Lower-casing happens before the marker is replaced, so "[APP]" is found too and the program
  // folder keeps its own case. ResolveCase then restores the case of the rest.
  std::string path = AsciiLower(stored);
  size_t marker = path.find("[app]");
  if (marker != std::string::npos) path.replace(marker, 5, ProgramFolder());
  return ResolveCase(NormalizeSeparators(path));
}

std::string ResolveCase(const std::string& path) {
  // An existing path comes back untouched, without any directory listing.
  if (path.empty() || Exists(path)) return path;
  std::string resolved;
  size_t pos = 0;
  // An absolute path starts matching in "/". A relative one is matched in "." while resolved stays
  // relative.
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool matching = true;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      if (matching && !Exists(candidate)) {
        // Example: for "/data/Www" where the disk holds "/Data/www", MatchEntry("/", "data") gives
        // "Data", then MatchEntry("/Data/", "Www") gives "www".
        std::string entry = MatchEntry(resolved.empty() ? "." : resolved, part);
        // After the first component that matches nothing, later ones are appended as given, since
        // their folder does not exist.
        if (entry.empty())
          matching = false;
        else
          candidate = resolved + entry;
      }
      resolved = candidate;
    }
    // A trailing '/' survives: the empty last component adds nothing and the loop ends here.
    if (slash == std::string::npos) break;
    resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link is judged by what it points to.
  return ::stat(ResolveCase(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return ::stat(ResolveCase(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtractFileExt(std::string_view name) {
  size_t dot = name.find_last_of("./\\");
  // The last of '.', '/' or '\' must be a dot: "a.tar.gz" gives ".gz", "v1.2/readme" gives "".
  if (dot == std::string_view::npos || name[dot] != '.') return {};
  return std::string(name.substr(dot));
}

std::string ExtractFilePath(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  // Example: "a\b/c.txt" gives "a\b/", and a bare name gives "".
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string ExtractFileName(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

}  // namespace qh
