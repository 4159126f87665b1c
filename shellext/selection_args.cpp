#include "shellext/selection_args.h"

#include <cctype>

namespace qh::shellext {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    int lo = hi >= 0 ? HexValue(text[i + 2]) : -1;
    // Refuses a truncated escape and %00: "/a%2" ends before its second digit, and an encoded NUL
    // cannot be a path; "%41" gives 'A'.
    if (lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// "scheme://...": a letter, then letters, digits, '+', '-' or '.'.
bool IsAddress(std::string_view arg) {
  size_t sep = arg.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(arg[0]))) return false;
  for (size_t i = 1; i < sep; ++i) {
    unsigned char c = static_cast<unsigned char>(arg[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> SelectedPath(std::string_view arg, const std::string& cwd) {
  if (arg.empty()) return std::nullopt;
  if (StartsWithNoCase(arg, "file://")) {
    std::string_view rest = arg.substr(7);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    return PercentDecode(rest.substr(slash));
  }
  if (IsAddress(arg)) return std::nullopt;
  if (arg.front() == '/') return std::string(arg);
  // Adds a separator only when cwd lacks one: "/home" and "x" give "/home/x".
  return cwd + (cwd.ends_with('/') ? "" : "/") + std::string(arg);
}

}  // namespace qh::shellext
