/*
 * Maps virtual FTP paths onto real folders. A path under a configured virtual folder goes below
 * that folder's directory, and any other path goes below the root directory. A folder's type
 * decides which kinds of access it grants.
 */
#include "server/ftp/ftp_folders.h"

#include "common/files/app_path.h"

namespace qh::ftp {

namespace {

std::string FolderPrefix(std::string_view folder) { return "\\" + GetField(folder, "virtual") + "\\"; }

}  // namespace

long FindFtpFolder(const RecordTable& folders, std::string_view path) {
  const std::string as_folder = std::string(path) + "\\";
  for (size_t i = 0; i < folders.size(); ++i) {
    // For virtual "music" the prefix is "\music\", so "\music" and "\music\a" match but
    // "\musicbox" does not; the first record that matches wins.
    const std::string prefix = FolderPrefix(folders[i]);
    if (StartsWithText(path, prefix) || StartsWithText(as_folder, prefix)) return static_cast<long>(i);
  }
  return -1;
}

bool TypeAllows(std::string_view folder, FtpAccess access) {
  const std::string type = AsciiLower(GetField(folder, "type"));
  switch (access) {
    case FtpAccess::Full: return type == "fullaccess";
    case FtpAccess::Upload: return type == "fullaccess" || type == "upload";
    case FtpAccess::Download: return type == "fullaccess" || type == "download";
    case FtpAccess::List: return true;
  }
  return false;
}

std::optional<ConfinedPath> MapFtpPath(const RecordTable& folders, std::string_view rootdir,
                                       std::string_view path) {
  const long index = FindFtpFolder(folders, path);
  if (index < 0) return ConfinedPath::Make(ExpandAppPath(rootdir), path);
  const std::string& folder = folders[static_cast<size_t>(index)];
  // The kept rest starts at the prefix's closing backslash: "\music\a.mp3" gives "\a.mp3", and
  // "\music" itself gives empty text.
  const size_t rest = FolderPrefix(folder).size() - 1;
  return ConfinedPath::Make(ExpandAppPath(GetField(folder, "directory")),
                            rest < path.size() ? path.substr(rest) : std::string_view());
}

}  // namespace qh::ftp
