/*
 * Turns the five HTML markup characters into entities.
 */
#include "common/html_escape.h"

namespace qh {

std::string HtmlEscape(std::string_view text) {
  // Text with none of the five characters is returned as a plain copy, with no per-character loop.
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

}  // namespace qh
