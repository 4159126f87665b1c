/*
 * Builds the text pieces of the chat pages: it reads arguments from a query or form body, strips
 * or escapes visitor text for records, markup and one writeln script line, checks room and file
 * names, and wraps a finished page in an HTTP answer.
 */
#include "plugins/rooms/room_text.h"

#include "common/html/form_value.h"
#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/records/records.h"

namespace qh::rooms {

namespace {

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string Argument(std::string_view query, std::string_view name) {
  size_t pos = 0;
  while (pos <= query.size()) {
    const size_t end = query.find('&', pos);
    const std::string_view pair = query.substr(pos, end == query.npos ? query.npos : end - pos);
    // Matching is by prefix, so the name "room" also takes a pair "roomname=x". The first such
    // pair wins, and a pair without '=' gives "" instead of searching on.
    if (StartsWithText(pair, name)) {
      const size_t eq = pair.find('=');
      return eq == pair.npos ? std::string() : DecodeFormValue(pair.substr(eq + 1));
    }
    if (end == query.npos) break;
    pos = end + 1;
  }
  return {};
}

std::string RecordSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '{' && c != '}' && c != '\r' && c != '\n' && c != '\0') out += c;
  }
  return out;
}

std::string ChatText(std::string_view typed) {
  std::string out;
  // Escaping comes first, so the character references added for braces are not escaped a second
  // time.
  for (char c : HtmlEscape(typed)) {
    switch (c) {
      case '{': out += "&#123;"; break;
      case '}': out += "&#125;"; break;
      case '\r':
      case '\n': out += ' '; break;
      case '\0': break;
      default: out += c;
    }
  }
  return out;
}

std::string ChatScriptLine(std::string_view markup) {
  std::string out = "parent.ChatVisible.document.writeln(\"";
  for (size_t i = 0; i < markup.size(); ++i) {
    const char c = markup[i];
    // For example, a"b becomes a\"b, which stays inside the double-quoted writeln string.
    if (c == '\'' || c == '"' || c == '\\') out += '\\';
    out += c;
    // "<\/" is "</" to the script, but the page parser no longer sees an end tag.
    if (c == '<' && i + 1 < markup.size() && markup[i + 1] == '/' &&
        StartsWithText(markup.substr(i + 2), "script")) {
      out += '\\';
    }
  }
  return out + "\");\r\n";
}

bool IsPlainRoomName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

bool IsSafeFileName(std::string_view name) {
  // The explicit length 3 puts NUL in the set; a plain literal would end at the NUL.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string RoomAddress(std::string_view name) { return EscapeQueryValue(name); }

std::string PageAnswer(std::string_view version, std::string_view page, std::string_view status) {
  std::string out(version);
  out += ' ';
  out += status;
  // Content-Length is the byte count of page, which holds for UTF-8 text.
  out += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
  out += page;
  return out;
}

}  // namespace qh::rooms
