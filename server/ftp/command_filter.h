// The command filter's rules on texts: which commands it leaves alone, how a
// parameter becomes an absolute virtual path, and what access each command
// needs on that path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/ftp/ftp_folders.h"

namespace qh::ftp {

// The longest virtual path a command may name. A longer one is refused rather
// than cut short, since a shortened path could name a different file.
constexpr size_t kMaxVirtualPath = 255;

// What a command needs on its path.
enum class FtpNeed { Nothing, Full, Upload, Download, DownloadOrUpload };

// True for the commands whose parameter is not a path and passes unchanged.
bool PassesUnchanged(std::string_view verb);
// The parameter as an absolute, normalised virtual path against the current
// folder (a folder path ending in '\'); nullopt when it is too long.
std::optional<std::string> AbsoluteParameter(std::string_view verb, std::string_view current,
                                             std::string_view parameter);
// What the command needs; CDUP's need applies to the folder above the current one.
FtpNeed RequiredAccess(std::string_view verb);

}  // namespace qh::ftp
