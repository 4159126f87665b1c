// What part of a file an answer carries, from the request's Range,
// If-Range and If-Modified-Since lines.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace qh {

struct FilePart {
  enum class Kind {
    kWhole,          // 200 with the whole file
    kRange,          // 206 with bytes first .. first + length - 1
    kNotModified,    // 304, no body
    kUnsatisfiable,  // 416 naming the file's size
    kChangedSince,   // 412: the file changed after the date the client gave
  };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// The seconds of an HTTP date in any of its three forms ("Sun, 06 Nov 1994
// 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").
std::optional<std::time_t> ParseHttpDate(std::string_view text);

// The request's header values (empty when absent) and the file's size and
// Last-Modified time (0 when the answer carries none).
struct FilePartQuestion {
  std::string_view range;
  std::string_view if_range;
  std::string_view if_modified_since;
  std::uint64_t size = 0;
  std::time_t modified = 0;
  std::string_view if_unmodified_since;
};

// A file changed after If-Unmodified-Since is refused before anything else.
// One byte range is answered; several, a malformed one, or one the If-Range
// line rules out give the whole file.
FilePart ChooseFilePart(const FilePartQuestion& question);

}  // namespace qh
