#include "common/files/file_list.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace qh {

const FileEntry* TFileList::At(int index) const {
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

std::string FormatListDate(int64_t seconds) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d %04d %02d:%02d:%02d", kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace qh
