/*
 * Decides which folders the content scan must stay out of. SystemPlaces collects the operating
 * system's folders and the program folder, and Holds tests a folder against them on whole path
 * components. IsScannablePath adds name-based rules to that test: folders named like Windows
 * program folders and paths that contain markers of program data. It applies all of them to the
 * folder part of a path.
 */
#include "setup/content/system_places.h"

#include <algorithm>
#include <array>

#include "common/files/app_path.h"
#include "common/records/records.h"

namespace qh {

namespace {

// Absolute and without trailing slashes, as Holds compares them as whole components.
constexpr std::array kSystemFolders{
    "/bin",       "/boot",    "/dev",        "/etc",      "/lib",       "/lib32",
    "/lib64",     "/libx32",  "/lost+found", "/opt",      "/proc",      "/run",
    "/sbin",      "/snap",    "/sys",        "/tmp",      "/usr",       "/var/backups",
    "/var/cache", "/var/lib", "/var/log",    "/var/mail", "/var/spool", "/var/tmp"};

// Parts of a folder path that mark programs' own data (compared lower-cased).
constexpr std::array kProgramDataMarks{
    "application data", "plugin",   "applets",        "java", "temporary internet files",
    "start menu",       "recycler", "local settings", "/."};

// Keeps a single "/" so the root folder does not become empty, for example "///" gives "/".
std::string WithoutTrailingSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// The name of the last folder of a folder part ("/a/b/" -> "b").
std::string_view LastFolderName(std::string_view folder_part) {
  // Drops one trailing slash so that a folder part ending in '/' names its own last folder.
  if (!folder_part.empty() && folder_part.back() == '/') folder_part.remove_suffix(1);
  size_t slash = folder_part.rfind('/');
  // With no slash at all the whole text is the name.
  return slash == std::string_view::npos ? folder_part : folder_part.substr(slash + 1);
}

}  // namespace

SystemPlaces SystemPlaces::ForThisMachine(const std::string& program_folder) {
  SystemPlaces places;
  for (const char* folder : kSystemFolders) places.folders.emplace_back(folder);
  places.folders.push_back(
      WithoutTrailingSlash(program_folder.empty() ? ProgramFolder() : program_folder));
  return places;
}

bool SystemPlaces::Holds(std::string_view folder) const {
  // Normalized the same way as the places, so "/usr/" and "/usr" both match "/usr".
  const std::string path = WithoutTrailingSlash(folder);
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& place) {
    // An empty entry matches nothing, and "/" matches every folder.
    if (place.empty()) return false;
    if (place == "/") return true;
    return path == place ||
           (path.size() > place.size() && path.compare(0, place.size(), place) == 0 &&
            path[place.size()] == '/');
  });
}

std::string FolderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  // A path without any '/' has an empty folder part.
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool IsScannablePath(std::string_view path, const SystemPlaces& places) {
  const std::string folder = FolderPart(path);
  // Checked before lower-casing, so system places match with their exact letter case only.
  if (places.Holds(folder)) return false;
  const std::string lower = AsciiLower(folder);
  const std::string_view last = LastFolderName(lower);
  if (last == "program files" || last == "program files (x86)") return false;
  // A plain substring test on the lower-cased folder part, so "/." excludes any path with a folder
  // whose name starts with a dot.
  return std::none_of(kProgramDataMarks.begin(), kProgramDataMarks.end(),
                      [&](const char* mark) { return lower.find(mark) != std::string::npos; });
}

bool IsHiddenName(std::string_view name) {
  // An empty name is not hidden.
  return !name.empty() && name.front() == '.';
}

}  // namespace qh
