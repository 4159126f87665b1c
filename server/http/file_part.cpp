/*
 * Decides which part of a file an answer carries. ChooseFilePart checks If-Unmodified-Since first,
 * then If-Modified-Since, then a single bytes= Range gated by If-Range. ParseHttpDate turns the
 * date headers into seconds so they can be compared with the file's Last-Modified time. OneRange
 * turns one range spec into a first byte and a length, clamped to the file size. A spec it cannot
 * read gives the whole file rather than an error.
 */
#include "server/http/file_part.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace qh {

namespace {

// Stands for an open end ("first-"), and is the value ReadNumber saturates at, so a huge number
// still compares as larger than any file size.
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

int MonthIndex(const char* name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(name, kMonths[i]) == 0) return i;
  return -1;
}

std::optional<std::time_t> ToSeconds(int year, const char* month, int day, int hour, int minute,
                                     int second) {
  // Out-of-range fields are refused here before timegm, which reads the fields as UTC and would
  // otherwise fold them into some other date; a second of 60 is accepted.
  const int mon = MonthIndex(month);
  if (mon < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 1900 ||
      hour < 0 || minute < 0 || second < 0)
    return std::nullopt;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Digits as a number, saturating at kHuge; nothing when there are none or
// something else is mixed in.
std::optional<std::uint64_t> ReadNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // The check comes before multiplying, so value * 10 + digit cannot wrap; twenty nines, for
    // example, give kHuge.
    value = value > (kHuge - digit) / 10 ? kHuge : value * 10 + digit;
  }
  return value;
}

// The prefix must already be lower case: only the bytes of text are folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

FilePart Range(std::uint64_t first, std::uint64_t length) {
  return FilePart{FilePart::Kind::kRange, first, length};
}

const FilePart kWhole{};
const FilePart kUnsatisfiable{FilePart::Kind::kUnsatisfiable, 0, 0};

// One "first-last", "first-" or "-suffix" against a file of size bytes.
FilePart OneRange(std::string_view spec, std::uint64_t size) {
  spec = Trim(spec);
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return kWhole;
  const std::string_view first_text = Trim(spec.substr(0, dash));
  const std::string_view last_text = Trim(spec.substr(dash + 1));
  // A suffix range takes the last bytes: "-500" of a 1000-byte file gives first 500 and length
  // 500, and a suffix larger than the file gives the whole file as a range.
  if (first_text.empty()) {
    const auto suffix = ReadNumber(last_text);
    if (!suffix) return kWhole;
    if (*suffix == 0 || size == 0) return kUnsatisfiable;
    const std::uint64_t length = *suffix < size ? *suffix : size;
    return Range(size - length, length);
  }
  const auto first = ReadNumber(first_text);
  if (!first) return kWhole;
  // With no last byte the range runs to the end: "500-" of 1000 bytes is clamped below to last
  // 999, length 500.
  std::uint64_t last = kHuge;
  if (!last_text.empty()) {
    const auto given = ReadNumber(last_text);
    // A last byte before the first is malformed, so the whole file is sent rather than a 416.
    if (!given || *given < *first) return kWhole;
    last = *given;
  }
  // A first byte at or past the end cannot be served: "1000-" of a 1000-byte file gives 416.
  if (*first >= size) return kUnsatisfiable;
  if (last >= size) last = size - 1;
  return Range(*first, last - *first + 1);
}

// If-Range names either a date or an entity tag; we give no tags, so only
// the file's own Last-Modified date keeps the range.
bool IfRangeHolds(std::string_view if_range, std::time_t modified) {
  if (if_range.empty()) return true;
  // Without a file time no date can match, so the range is dropped and the whole file is sent.
  if (modified == 0) return false;
  const auto date = ParseHttpDate(if_range);
  return date && *date == modified;
}

bool NotModifiedSince(std::string_view if_modified_since, std::time_t modified) {
  if (if_modified_since.empty() || modified == 0) return false;
  const auto date = ParseHttpDate(if_modified_since);
  // A date at or after the file's time means the client's copy is current.
  return date && modified <= *date;
}

// A date that cannot be read, or a file without a time, leaves the condition unasked.
bool ChangedSince(std::string_view if_unmodified_since, std::time_t modified) {
  if (if_unmodified_since.empty() || modified == 0) return false;
  const auto date = ParseHttpDate(if_unmodified_since);
  return date && modified > *date;
}

}  // namespace

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  const std::string date(Trim(text));
  char weekday[16] = {}, month[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
  // Each form must take the whole text.
  auto whole = [&](int fields, int wanted) {
    // %n records how many characters were consumed, and comparing it with the length rejects
    // trailing text such as an extra word after GMT.
    return fields == wanted && used == static_cast<int>(date.size());
  };
  used = 0;
  if (whole(std::sscanf(date.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d GMT%n", weekday,
                        &day, month, &year, &hour, &minute, &second, &used),
            7))
    return ToSeconds(year, month, day, hour, minute, second);
  used = 0;
  // The hyphenated form has a two-digit year: below 70 reads as 20xx, so "94" becomes 1994 and
  // "05" becomes 2005.
  if (whole(std::sscanf(date.c_str(), "%15[A-Za-z], %2d-%3[A-Za-z]-%2d %2d:%2d:%2d GMT%n", weekday,
                        &day, month, &year, &hour, &minute, &second, &used),
            7))
    return ToSeconds(year + (year < 70 ? 2000 : 1900), month, day, hour, minute, second);
  used = 0;
  if (whole(std::sscanf(date.c_str(), "%3[A-Za-z] %3[A-Za-z] %2d %2d:%2d:%2d %4d%n", weekday, month,
                        &day, &hour, &minute, &second, &year, &used),
            7))
    return ToSeconds(year, month, day, hour, minute, second);
  return std::nullopt;
}

FilePart ChooseFilePart(const FilePartQuestion& question) {
  // Order matters: a 412 from If-Unmodified-Since wins over a 304, and both win over any range.
  if (ChangedSince(question.if_unmodified_since, question.modified))
    return FilePart{FilePart::Kind::kChangedSince, 0, 0};
  if (NotModifiedSince(question.if_modified_since, question.modified))
    return FilePart{FilePart::Kind::kNotModified, 0, 0};
  const std::string_view range = Trim(question.range);
  if (range.empty() || !IfRangeHolds(Trim(question.if_range), question.modified)) return kWhole;
  constexpr std::string_view kUnit = "bytes=";
  // Only the bytes unit is understood, and its name is matched without regard to case; any other
  // unit gives the whole file.
  if (!StartsWithNoCase(range, kUnit)) return kWhole;
  const std::string_view specs = range.substr(kUnit.size());
  // Several ranges would need a multipart answer; the whole file serves them too.
  if (specs.find(',') != std::string_view::npos) return kWhole;
  return OneRange(specs, question.size);
}

}  // namespace qh
