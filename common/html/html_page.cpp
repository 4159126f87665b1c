/*
 * Writes the fixed markup of generated pages: page starts for plain, viewer and mobile pages,
 * table, row and cell tags, and two text converters. Viewer pages embed one pop-up function for
 * each entry of kPopupSizes. OpenPageFunction looks up a single entry in the same table, so both
 * give the same script for a given size.
 */
#include "common/html/html_page.h"

#include <array>

#include "common/records/records.h"

namespace qh {

std::string HtmlContentTypeFor(std::string_view markup) {
  // A declaration must lie in the first 1024 bytes for a browser to use it.
  constexpr size_t kDeclarationWindow = 1024;
  // Only the declaration window is searched, and it is lower-cased so that "CharSet" counts too. A
  // page that names a character set gets bare text/html, so its own declaration is not overridden.
  const std::string head = AsciiLower(markup.substr(0, kDeclarationWindow));
  if (head.find("charset") != std::string::npos) return "text/html";
  return std::string(kHtmlContentType);
}

namespace {

// One pop-up function: its size in the name, then the window's features.
struct PopupSize {
  int name_size;
  int width;
  int height;
  int resizable;  // also the scrollbars flag: the two always go together
};

// Each entry gives the name size, width, height and the resizable/scrollbars flag. For example,
// openpage400 opens a 440 by 440 window with both enabled, and openpage120 opens a fixed 320 by
// 100 one.
constexpr std::array<PopupSize, 4> kPopupSizes = {{
    {120, 320, 100, 0},
    {320, 360, 360, 1},
    {400, 440, 440, 1},
    {640, 660, 600, 1},
}};

std::string PopupFunction(const PopupSize& s) {
  // The same "0" or "1" string fills both resizable and scrollbars.
  const std::string flag = std::to_string(s.resizable);
  return "function openpage" + std::to_string(s.name_size) +
         "(url){window.open (url,\"Viewer\",\"width=" + std::to_string(s.width) +
         ",height=" + std::to_string(s.height) + ",location=0,menubar=0,resizable=" + flag +
         ",scrollbars=" + flag +
         ",status=1,titlebar=1,toolbar=0,screenX=50,left=50,screenY=30,top=50\")}";
}

std::string BodyStart(std::string_view bgcolor) {
  std::string out = "<BODY bgcolor=\"";
  out += bgcolor;
  out += "\">";
  return out;
}

}  // namespace

std::string HtmlPageStart(std::string_view title, std::string_view bgcolor, std::string_view head) {
  std::string out = "<HTML><HEAD><TITLE>";
  out += title;
  out += "</TITLE>";
  out += head;
  out += "</HEAD>\r\n";
  out += BodyStart(bgcolor);
  return out;
}

std::string XhtmlMobilePreamble() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  out += "<!DOCTYPE html PUBLIC \"";
  out += kXhtmlMobilePublicId;
  out += "\"\r\n\"";
  out += kXhtmlMobileSystemId;
  out += "\">\r\n";
  out += "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\r\n\r\n";
  return out;
}

std::string OpenPageFunction(int size) {
  for (const PopupSize& s : kPopupSizes) {
    if (s.name_size == size) return PopupFunction(s);
  }
  // A size not in kPopupSizes, such as 200, gives an empty string, so a caller that appends it
  // adds nothing.
  return {};
}

std::string HtmlViewerPageStart(std::string_view title, std::string_view bgcolor, bool mobile) {
  if (mobile) {
    // The mobile branch writes no title and no pop-up functions.
    return XhtmlMobilePreamble() + "<HTML><HEAD></HEAD>\r\n" + BodyStart(bgcolor) + "\r\n";
  }
  std::string out = "<HTML><HEAD><TITLE>";
  out += title;
  out += "</TITLE><SCRIPT>";
  // All four functions are always written, whether or not the page uses them.
  for (const PopupSize& s : kPopupSizes) out += PopupFunction(s);
  out += "</SCRIPT></HEAD>\r\n";
  out += BodyStart(bgcolor);
  out += "\r\n";
  return out;
}

std::string HtmlTableStart(bool centre, std::string_view bgcolor, int spacing, int width_percent) {
  // One number feeds both cellspacing and cellpadding; spacing 2 writes cellspacing="2"
  // cellpadding="2".
  const std::string space = std::to_string(spacing);
  std::string out = centre ? "<Center>" : "";
  out += "<TABLE bgcolor=\"";
  out += bgcolor;
  out += "\" cellspacing=\"" + space + "\" cellpadding=\"" + space + "\" width=\"" +
         std::to_string(width_percent) + "%\">\r\n";
  return out;
}

std::string HtmlRowStart() { return "<TR>"; }
std::string HtmlRowEnd() { return "</TR>"; }

std::string HtmlCell(std::string_view attributes, std::string_view content) {
  std::string out = "<TD ";
  out += attributes;
  out += '>';
  out += content;
  return out;
}

std::string HtmlCellEnd() { return "</TD>"; }
std::string HtmlTableEnd() { return "</TABLE></CENTER>"; }
std::string HtmlPageEnd() { return "</BODY></HTML>"; }

std::string EscapeQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only quotes get a backslash in front; backslashes already in the text are copied unchanged.
    if (c == '\'') out += '\\';
    out += c;
  }
  return out;
}

std::string BreaksToHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // A CR LF pair becomes <br> followed by the LF, and a lone LF gives no break.
    if (c == '\r') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qh
