/*
 * Edits the text of Thunar's action list without fully parsing it. FindTag locates tags while
 * skipping comments and CDATA, and NextAction widens an <action> element to its whole line.
 * RemoveThunarAction drops each element carrying this program's unique id. AddThunarAction first
 * removes any earlier copy, so registering twice leaves one action, then inserts before the last
 * </actions> or opens an empty <actions/>.
 */
#include "shellext/thunar_actions.h"

#include "shellext/menu_entries.h"

namespace qh::shellext {

namespace {

// A region of the text.
struct Span {
  // npos in begin marks that no element was found.
  size_t begin = std::string_view::npos;
  size_t end = std::string_view::npos;
};

// Finds the next occurrence of one of the tags at or after `from`, stepping over
// comments and CDATA sections, whose content is not markup.
size_t FindTag(std::string_view xml, std::string_view tag, size_t from) {
  for (size_t i = from; i < xml.size(); ++i) {
    if (xml[i] != '<') continue;
    std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) {
      size_t close = xml.find("-->", i + 4);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 2;
    } else if (rest.starts_with("<![CDATA[")) {
      size_t close = xml.find("]]>", i + 9);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 2;
    } else if (rest.starts_with(tag)) {
      // The next character must end the name, so "<action" does not match "<actions>".
      char after = rest.size() > tag.size() ? rest[tag.size()] : '\0';
      if (after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' ||
          after == '\r')
        return i;
    }
  }
  return std::string_view::npos;
}

// The next <action> element, from its line's indentation to its line end.
Span NextAction(std::string_view xml, size_t from) {
  size_t open = FindTag(xml, "<action", from);
  if (open == std::string_view::npos) return {};
  size_t close = FindTag(xml, "</action", open);
  if (close == std::string_view::npos) return {};
  size_t end = xml.find('>', close);
  if (end == std::string_view::npos) return {};
  ++end;
  // Widening back to the indentation and forward over the line end makes removal take the whole
  // line.
  size_t begin = open;
  while (begin > 0 && (xml[begin - 1] == ' ' || xml[begin - 1] == '\t')) --begin;
  if (end < xml.size() && xml[end] == '\r') ++end;
  if (end < xml.size() && xml[end] == '\n') ++end;
  return {begin, end};
}

bool IsOurs(std::string_view element) {
  const std::string id = std::string("<unique-id>") + kThunarUniqueId + "</unique-id>";
  return element.find(id) != std::string_view::npos;
}

bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::string RemoveThunarAction(std::string_view xml) {
  std::string out;
  size_t copied = 0;
  for (Span s = NextAction(xml, 0); s.begin != std::string_view::npos;
       s = NextAction(xml, s.end)) {
    // Elements that are not ours stay in the uncopied range and are appended unchanged.
    if (!IsOurs(xml.substr(s.begin, s.end - s.begin))) continue;
    out.append(xml.substr(copied, s.begin - copied));
    copied = s.end;
  }
  out.append(xml.substr(copied));
  return out;
}

std::optional<std::string> AddThunarAction(std::string_view xml, std::string_view action) {
  // An empty or whitespace-only file becomes a new document holding just this action.
  if (Blank(xml))
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + std::string(action) +
           "</actions>\n";
  std::string text = RemoveThunarAction(xml);
  // The last closing tag of the document element; an empty <actions/> is opened up.
  size_t close = std::string::npos;
  // Keeps the last match, which is the document element's closing tag.
  for (size_t at = FindTag(text, "</actions", 0); at != std::string::npos;
       at = FindTag(text, "</actions", at + 1))
    close = at;
  if (close != std::string::npos) return text.insert(close, action);
  size_t empty = FindTag(text, "<actions", 0);
  // With no actions element at all, nothing is returned and the file is left alone.
  if (empty == std::string::npos) return std::nullopt;
  size_t end = text.find("/>", empty);
  // The first '>' after <actions must be the one ending "/>", so a later "/>" inside a child is
  // not taken as a self-closing document element.
  if (end == std::string::npos || end != text.find('>', empty) - 1) return std::nullopt;
  return text.replace(empty, end + 2 - empty, "<actions>\n" + std::string(action) + "</actions>");
}

}  // namespace qh::shellext
