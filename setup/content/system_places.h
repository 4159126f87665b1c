// The places the content scan stays out of: the operating system's own
// folders, the program folder, and the folders where programs keep their data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qh {

// The folders (absolute, without a trailing '/') that are never scanned into,
// nor any folder below them. On this machine:
//   /bin /boot /dev /etc /lib /lib32 /lib64 /libx32 /lost+found /opt /proc /run
//   /sbin /snap /sys /tmp /usr /var/backups /var/cache /var/lib
//   /var/log /var/mail /var/spool /var/tmp, and the program folder.
// /opt holds installed programs; /tmp and /var/tmp hold passing files.
struct SystemPlaces {
  std::vector<std::string> folders;

  // The list above with this program folder (ProgramFolder() when empty).
  static SystemPlaces ForThisMachine(const std::string& program_folder = {});
  // True when the folder (with or without a trailing '/') is one of the
  // folders or lies below one.
  bool Holds(std::string_view folder) const;
};

// The folder part of a path: everything up to and including its last '/'.
// For "/a/b/" that is "/a/b/"; for "/a/b" it is "/a/".
std::string FolderPart(std::string_view path);

// True when the scan may look into the folder part of `path` (so a folder path
// ending in '/' asks about the folder itself, one without it about its parent).
// Not scannable: a folder part that is or lies below a system place; one whose
// last folder is named "program files" or "program files (x86)" (a mounted
// Windows disk); one that holds, without regard to ASCII letter case, any of
// "application data", "plugin", "applets", "java", "temporary internet files",
// "start menu", "recycler", "local settings", or "/." (a hidden folder: where
// programs keep settings, caches and the trash).
bool IsScannablePath(std::string_view path, const SystemPlaces& places);

// True for a name the scan never looks into: hidden folders (".cache", ".git").
bool IsHiddenName(std::string_view name);

}  // namespace qh
