/*
 * Reads and orders a folder listing held as a vector of FileEntry. Every per-index accessor goes
 * through At, so an index outside 0..Count()-1 gives an empty string, false or "0" instead of
 * failing. All three sorts are stable. The natural sort relies on NaturalNameLess, which breaks
 * CompareNatural's ties byte-wise.
 */
#include "common/files/file_list.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace qh {

const FileEntry* TFileList::At(int index) const {
  // Negative indexes are rejected, as are indexes at or past the end.
  if (index < 0 || index >= Count()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

void TFileList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  entries_.erase(entries_.begin() + index);
}

std::string TFileList::Name(int index) const { return At(index) ? At(index)->name : std::string(); }

std::string TFileList::Description(int index) const {
  return At(index) ? At(index)->description : std::string();
}

std::string TFileList::PrefixedName(int index) const {
  return At(index) ? At(index)->prefixed_name : std::string();
}

std::string TFileList::Prefix(int index) const {
  return At(index) ? At(index)->prefix : std::string();
}

std::string TFileList::DateText(int index) const {
  return At(index) ? FormatListDate(At(index)->modified) : std::string();
}

std::string TFileList::SizeText(int index) const {
  // An index outside the list reads as size 0, so the text is "0".
  return std::to_string(At(index) ? At(index)->size : 0);
}

bool TFileList::IsFolder(int index) const { return At(index) && At(index)->is_folder; }

bool TFileList::IsReadOnly(int index) const { return At(index) && At(index)->read_only; }

void TFileList::SortByDate() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const FileEntry& a, const FileEntry& b) { return a.modified > b.modified; });
}

void TFileList::SortByName() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
}

void TFileList::SortByNaturalName() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const FileEntry& a, const FileEntry& b) { return NaturalNameLess(a.name, b.name); });
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The run of digits at pos, without its leading zeros; pos moves past it.
std::string_view DigitRun(std::string_view text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  std::string_view run = text.substr(start, pos - start);
  while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
  return run;
}

// <0, 0 or >0 as a compares to b in reading order, ignoring case and leading zeros.
int CompareNatural(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::string_view x = DigitRun(a, i), y = DigitRun(b, j);
      // Numbers of any length compare by value: the longer run is larger.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (const int c = x.compare(y); c != 0) return c;
      continue;
    }
    // Unsigned bytes put characters above 127 after every ASCII character.
    const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(LowerAscii(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // When one name is a prefix of the other in this order, the shorter comes first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

bool NaturalNameLess(std::string_view a, std::string_view b) {
  const int c = CompareNatural(a, b);
  // Tie-break: "img02" and "img2" are equal naturally, so byte order puts "img02" first. This
  // keeps the order strict and independent of the input order.
  return c != 0 ? c < 0 : a < b;
}

std::string FormatListDate(int64_t seconds) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  // gmtime_r reads the time as UTC; 0 gives "Jan 01 1970 00:00:00".
  gmtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d %04d %02d:%02d:%02d", kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace qh
