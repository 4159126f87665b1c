/*
 * Checks a requested file name, then moves a finished partial file to that name inside a folder
 * held open by descriptor, or to a numbered variant when the name is taken.
 */
#include "server/upload/upload_place.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "common/messages/message_store.h"
#include "common/support/utf8.h"
#include "server/folders/confined_path.h"

namespace qh {

namespace {

// Enough for any folder a person fills by hand; past it the upload fails
// rather than probe further.
constexpr int kMostNumbers = 9999;

bool HoldsControlByte(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

bool IsUploadName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.front() != '.' && IsPlainName(name) &&
         IsValidUtf8(name) && !HoldsControlByte(name) && !IsThumbnailName(name);
}

std::string NumberedName(std::string_view name, int n) {
  if (n <= 1) return std::string(name);
  const std::size_t dot = name.rfind('.');
  // The extension starts at the last dot, unless there is none or the name starts with it:
  // "archive.tar.gz" with 2 gives "archive.tar (2).gz", and ".profile" gives ".profile (2)".
  const std::size_t stem_end = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(name.substr(0, stem_end)) + " (" + std::to_string(n) + ")" + std::string(name.substr(stem_end));
}

std::optional<std::string> PlaceUpload(int folder_fd, const std::string& partial, const std::string& name,
                                       bool replace) {
  // renameat overwrites an existing file; if it fails, the numbered tries below begin with the
  // plain name.
  if (replace && ::renameat(folder_fd, partial.c_str(), folder_fd, name.c_str()) == 0) return name;
  for (int n = 1; n <= kMostNumbers; ++n) {
    const std::string candidate = NumberedName(name, n);
    if (::renameat2(folder_fd, partial.c_str(), folder_fd, candidate.c_str(), RENAME_NOREPLACE) == 0)
      return candidate;
    // Any failure other than a taken name, such as a missing partial file, stops the tries with
    // that errno.
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace qh
