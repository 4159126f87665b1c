/*
 * Percent-encodes bytes for addresses placed in markup; both public functions share Escape, and
 * they differ only in whether '+' is encoded too.
 */
#include "common/html/html_address.h"

namespace qh {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool NeedsEscape(unsigned char c) {
  if (c < 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"': case '\'': case '<': case '>': case '&':
    case '#': case '?': case '%': case '\\':
      return true;
    default:
      return false;
  }
}

std::string Escape(std::string_view text, bool plus_too) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c) || (plus_too && c == '+')) {
      out += '%';
      // Upper-case digits, high nibble first: byte 0xC3 is written as "%C3".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string EscapeAddress(std::string_view address) { return Escape(address, false); }

std::string EscapeQueryValue(std::string_view value) { return Escape(value, true); }

}  // namespace qh
