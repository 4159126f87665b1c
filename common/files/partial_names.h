// Files that are still being written into a published folder: a WebDAV PUT's
// temporary and a browser upload's partial file. They take their real name
// only when whole, and until then no listing shows them and no address serves
// them.
#pragma once

#include <string_view>

namespace qh {

// Every such name begins with this (server/dav/dav_files.h names the same).
inline constexpr std::string_view kPartialFilePrefix = ".qhdav-";

inline bool IsPartialFileName(std::string_view name) { return name.starts_with(kPartialFilePrefix); }

// True when the last segment of a slash-separated address or path is such a name.
inline bool NamesPartialFile(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return IsPartialFileName(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace qh
