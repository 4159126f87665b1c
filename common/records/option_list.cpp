#include "common/records/option_list.h"

#include <algorithm>

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/records/records.h"

namespace qh {

namespace {

constexpr std::string_view kDirPrefix = "dir:";

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
}

// Reads a quoted item starting at the opening quote; pos ends after the closing
// quote, or at the end of the text when the quote is never closed.
std::string ReadQuoted(std::string_view text, size_t& pos) {
  std::string item;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == '"') {
      if (pos + 1 < text.size() && text[pos + 1] == '"') {
        item += '"';
        pos += 2;
        continue;
      }
      ++pos;
      return item;
    }
    item += text[pos++];
  }
  return item;
}

std::string ReadPlain(std::string_view text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != ',') ++pos;
  return std::string(text.substr(start, pos - start));
}

std::vector<std::string> FolderItems(std::string_view dir_list, bool skip_tmp) {
  const size_t dash = dir_list.find('-');
  const std::string_view sub = dir_list.substr(0, dash);
  const std::string_view filter = dash == std::string_view::npos ? "" : dir_list.substr(dash + 1);
  const std::string folder = ResolveCase(NormalizeSeparators(ProgramFolder() + std::string(sub)));
  std::vector<std::string> items;
  TFileList list;
  ScanFolder(list, filter, folder, "", false);
  for (int i = 0; i < list.Count(); ++i) {
    std::string name = list.Name(i);
    if (skip_tmp && StartsWithText(name, "tmp.")) continue;
    items.push_back(std::move(name));
  }
  // The scan keeps the file system's order, which on Linux follows no rule; a
  // list to choose from reads best in name order.
  std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
    return AsciiLower(a) < AsciiLower(b);
  });
  return items;
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t pos = 0;
  SkipBlanks(text, pos);
  while (pos < text.size()) {
    items.push_back(text[pos] == '"' ? ReadQuoted(text, pos) : ReadPlain(text, pos));
    SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == ',') {
      if (pos + 1 == text.size()) items.emplace_back();
      ++pos;
      SkipBlanks(text, pos);
    }
  }
  return items;
}

std::vector<std::string> OptionItems(std::string_view option_list, bool skip_tmp) {
  if (option_list.starts_with(kDirPrefix)) {
    return FolderItems(option_list.substr(kDirPrefix.size()), skip_tmp);
  }
  return SplitCommaText(option_list);
}

std::string OptionValue(std::string_view item, char separator) {
  return std::string(item.substr(0, item.find(separator)));
}

std::string OptionLabel(std::string_view item, char separator) {
  const size_t at = item.find(separator);
  if (at == std::string_view::npos) return std::string(item);
  std::string label(item.substr(at + 1));
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

}  // namespace qh
