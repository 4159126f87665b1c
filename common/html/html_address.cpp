#include "common/html/html_address.h"

namespace qh {

namespace {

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

}  // namespace

std::string EscapeAddress(std::string_view address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(address.size());
  for (char ch : address) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace qh
