/*
 * Decodes a form-encoded value byte by byte, copying through any byte that is not a '+' or part of
 * a complete two-hex-digit escape.
 */
#include "common/html/form_value.h"

namespace qh {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeFormValue(std::string_view raw) {
  std::string value;
  value.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Both digits must exist, so "%4" at the end is copied as it stands.
    const int high = raw[i] == '%' && i + 2 < raw.size() ? HexDigit(raw[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(raw[i + 2]) : -1;
    if (raw[i] == '+') {
      value += ' ';
    } else if (low >= 0) {
      value += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      value += raw[i];
    }
  }
  return value;
}

}  // namespace qh
