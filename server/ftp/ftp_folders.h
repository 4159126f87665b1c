// The virtual tree of the FTP service: the FTP root shows the real folder
// `rootdir`, and every record of the FTP folder table (settings/ftpfolders.db.txt)
// adds a folder `virtual` below the root whose files are those of `directory`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/records/records.h"
#include "server/folders/confined_path.h"

namespace qh::ftp {

// What a command wants to do with a path.
enum class FtpAccess { Download = 0, Upload = 1, List = 2, Full = 3 };

// Index of the FTP folder a virtual path belongs to: the first record for which
// "\" + virtual + "\" equals, ASCII case ignored, the leading characters of the
// path or of the path followed by "\" (so \music and \music\x both belong to
// music); -1 when none does.
long FindFtpFolder(const RecordTable& folders, std::string_view path);
// True when the folder's `type` (compared in lower case) allows the access:
// full needs "fullaccess", upload "fullaccess" or "upload", download
// "fullaccess" or "download"; listing needs nothing.
bool TypeAllows(std::string_view folder, FtpAccess access);
// The real place of a normalised virtual path: below the folder's `directory`
// for a path in an FTP folder (the same folder FindFtpFolder finds, so what
// was checked is what is reached), else below `rootdir`. Both are expanded
// with ExpandAppPath; nullopt when the rest of the path is not confinable.
std::optional<ConfinedPath> MapFtpPath(const RecordTable& folders, std::string_view rootdir,
                                       std::string_view path);

}  // namespace qh::ftp
