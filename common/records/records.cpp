#include "common/records/records.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace qh {

namespace {

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Position of the `{key=` that opens the first field with this key.
size_t FindFieldStart(std::string_view record, std::string_view key) {
  std::string pattern;
  pattern.reserve(key.size() + 2);
  pattern += '{';
  pattern += key;
  pattern += '=';
  return FindText(record, pattern);
}

// Replaces every occurrence of find by repl, scanning left to right. The
// replacement never contains find, so this equals repeated first replacement.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view repl,
                       bool ignore_case) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = ignore_case ? FindText(text, find, pos) : text.find(find, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(repl);
    pos = hit + find.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool IsControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// A copy of text without the bytes for which drop is true.
template <typename Pred>
std::string WithoutBytes(std::string_view text, Pred drop) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!drop(c)) out += c;
  return out;
}

}  // namespace

std::string CleanFieldValue(std::string_view value) {
  return WithoutBytes(value, [](char c) {
    return (IsControl(c) && c != '\r' && c != '\n') || c == '{' || c == '}';
  });
}

std::string CleanFieldKey(std::string_view key) {
  return WithoutBytes(key, [](char c) { return IsControl(c) || c == '{' || c == '}' || c == '='; });
}

std::string CleanOutsideText(std::string_view text) {
  return WithoutBytes(text, [](char c) { return IsControl(c) || c == '{' || c == '}'; });
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

size_t FindText(std::string_view haystack, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (haystack.size() < needle.size() || from > haystack.size() - needle.size())
    return std::string_view::npos;
  const char first = LowerChar(needle[0]);
  const bool letter = first >= 'a' && first <= 'z';
  const char* const begin = haystack.data();
  const char* p = begin + from;
  const char* const last = begin + haystack.size() - needle.size();
  // Record lookups search for "{key=" patterns: a first byte that is not a
  // letter can be found with memchr.
  while (p <= last) {
    if (!letter) {
      p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
      if (!p) return std::string_view::npos;
    } else if (LowerChar(*p) != first) {
      ++p;
      continue;
    }
    size_t i = 1;
    while (i < needle.size() && LowerChar(p[i]) == LowerChar(needle[i])) ++i;
    if (i == needle.size()) return static_cast<size_t>(p - begin);
    ++p;
  }
  return std::string_view::npos;
}

std::string GetField(std::string_view record, std::string_view key, std::string_view def) {
  size_t start = FindFieldStart(record, key);
  if (start == std::string_view::npos) return DecodeBreaks(def);
  std::string_view rest = record.substr(start + key.size() + 2);
  size_t close = rest.find('}');
  if (close == std::string_view::npos) return {};
  return DecodeBreaks(rest.substr(0, close));
}

long long GetFieldInt(std::string_view record, std::string_view key, std::string_view def) {
  std::string text = GetField(record, key, def);
  long long value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  return value;
}

void SetField(std::string& record, std::string_view raw_key, std::string_view raw_value) {
  const std::string key = CleanFieldKey(raw_key);
  const std::string value = CleanFieldValue(raw_value);
  std::string field;
  field.reserve(key.size() + value.size() + 3);
  field += '{';
  field += key;
  field += '=';
  field += EncodeBreaks(value);
  field += '}';
  size_t start = FindFieldStart(record, key);
  if (start == std::string::npos) {
    record += field;
    return;
  }
  size_t close = record.find('}', start);
  std::string tail = close == std::string::npos ? std::string() : record.substr(close + 1);
  record.resize(start);
  record += field;
  record += tail;
}

bool HasField(std::string_view record, std::string_view key, std::string_view value) {
  if (value.find('}') != std::string_view::npos || key.find_first_of("}=") != std::string_view::npos)
    return false;
  std::string field;
  field.reserve(key.size() + value.size() + 3);
  field += '{';
  field += key;
  field += '=';
  field += value;
  field += '}';
  return FindText(record, field) != std::string_view::npos;
}

long FindRecordIndex(const RecordTable& table, std::string_view key, std::string_view value) {
  for (size_t i = 0; i < table.size(); ++i)
    if (HasField(table[i], key, value)) return static_cast<long>(i);
  return -1;
}

std::string FindRecord(const RecordTable& table, std::string_view key, std::string_view value) {
  long i = FindRecordIndex(table, key, value);
  return i < 0 ? std::string() : table[static_cast<size_t>(i)];
}

void PutRecord(RecordTable& table, std::string_view key, std::string_view value,
               const std::string& record) {
  long i = FindRecordIndex(table, key, value);
  if (i < 0)
    table.push_back(record);
  else
    table[static_cast<size_t>(i)] = record;
}

std::string EncodeBreaks(std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return std::string(text);
  return ReplaceAll(ReplaceAll(text, "\r", "%0D", false), "\n", "%0A", false);
}

std::string DecodeBreaks(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  // A decoded CR or LF can never be part of a code, so one left-to-right pass
  // per code equals the repeated first-occurrence replacement.
  std::string out(text);
  for (const auto& [code, ch] : {std::pair{"%0D", "\r"}, std::pair{"%0A", "\n"}}) {
    size_t pos = 0;
    while ((pos = FindText(out, code, pos)) != std::string::npos) out.replace(pos, 3, ch);
  }
  return out;
}

std::string ReplaceFirst(std::string_view text, std::string_view find, std::string_view replacement) {
  size_t hit = FindText(text, find);
  if (hit == std::string_view::npos || find.empty()) return std::string(text);
  std::string out(text.substr(0, hit));
  out += replacement;
  out += text.substr(hit + find.size());
  return out;
}

std::string SplitToken(std::string& text, std::string_view separator) {
  size_t hit = text.find(separator);
  if (hit == std::string::npos || separator.empty()) {
    text.clear();
    return {};
  }
  std::string token = text.substr(0, hit);
  text.erase(0, hit + separator.size());
  return token;
}

std::string StripBraces(std::string_view text) {
  size_t open = text.find('{');
  if (open != std::string_view::npos) text = text.substr(0, open);
  size_t close = text.find('}');
  if (close != std::string_view::npos) text = text.substr(0, close);
  return std::string(text);
}

std::string EncodeSpaces(std::string_view text) { return ReplaceAll(text, " ", "%20", false); }

std::string WindowsVersionName() { return "Unknown"; }

}  // namespace qh
