/*
 * Escapes text for two places in a page. HtmlEscape makes the text valid UTF-8 and then turns the
 * five markup characters into entities. EscapeScriptString writes risky bytes as \xNN hex escapes
 * so the text stays inside a quoted script string.
 */
#include "common/html/html_escape.h"

#include "common/support/utf8.h"

namespace qh {

std::string HtmlEscape(std::string_view text) {
  // Text that IsValidUtf8 rejects goes through ValidUtf8 and is then escaped by a second call.
  if (!IsValidUtf8(text)) return HtmlEscape(ValidUtf8(text));
  if (text.find_first_of("&<>\"'") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

bool EndsScriptString(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '\'' || c == '"' || c == '\\' || c == '%' || c == '&' ||
         c == '<' || c == '>';
}

}  // namespace

std::string EscapeScriptString(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (EndsScriptString(c)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace qh
