/*
 * Builds the board's HTML pages and wraps each in a complete HTTP answer. Page functions assemble
 * markup from captions in the request's language table and colours from its style sheet, then
 * PageAnswer adds the status line and headers with the body's byte length. Header fields and
 * message bodies are HTML-escaped before they are shown, and values placed in addresses go through
 * AddressText. The message form posts to newupd and the upload form posts to newitem, carrying
 * colour, magnet, reply and listing values back as form fields.
 */
#include "plugins/notes/notes_pages.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/html/html_form.h"
#include "common/html/html_page.h"
#include "common/support/language.h"

namespace qh::notes {

namespace {

constexpr std::array<std::string_view, 4> kColours = {"yellow", "orange", "pink", "red"};
constexpr int kMagnets = 6;

// The XHTML Mobile preamble opens the document up to and including the head tag; PageHead
// continues from there.
std::string CompactPreamble() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE html PUBLIC \"";
  out += kXhtmlMobilePublicId;
  out += "\" \"";
  out += kXhtmlMobileSystemId;
  out += "\"><html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\"><head>";
  return out;
}

// The link back to the listing a page was opened from.
std::string PreviousLink(const NotesRequest& request, std::string_view plist, std::string_view shared) {
  // Without a plist the page has no way back, so no link is drawn.
  if (plist.empty()) return {};
  // The shared value is appended even when empty, giving "?shared=".
  return "<a class=\"dheading\" HREF=\"" + AddressText(plist) + "?shared=" + AddressText(shared) +
         "\">" + Caption(request, "en_previous") + "</A> ";
}

// The arguments that carry an opened message to reply and delete.
std::string MessageArguments(const MessageView& view) {
  return "?folder=" + AddressText(view.folder) + "&file=" + AddressText(view.file) +
         "&plist=" + AddressText(view.plist) + "&shared=" + AddressText(view.shared);
}

// A header field shown on a page.
std::string Shown(const std::string& header, std::string_view key, std::string_view def = {}) {
  // The default is escaped too, since it can come from a file name or description.
  return HtmlEscape(GetField(header, key, def));
}

// Escaping first and converting breaks second keeps the break tags from being escaped.
std::string ShownBody(std::string_view body) { return BreaksToHtml(HtmlEscape(body)); }

std::string SendToList(const NotesRequest& request) {
  // The fixed group names always follow the user names, so the list is never empty.
  return UserNameList(request.users) + ",family,friends,all";
}

}  // namespace

std::string StyleValue(const NotesRequest& request, std::string_view section,
                       std::string_view key, std::string_view def) {
  // The style record is the one whose section field matches; a missing one yields def.
  const std::string record = FindRecord(request.style_sheet, "section", section);
  return GetField(record, key, def);
}

std::string MessageFont(const NotesRequest& request) { return StyleValue(request, "message", "font"); }

std::string Caption(const NotesRequest& request, std::string_view key) {
  return LangText(request.language, key);
}

std::string RandomColour() { return std::string(kColours[Draw(static_cast<int>(kColours.size()))]); }

std::string RandomMagnet() { return "mag" + std::to_string(Draw(kMagnets) + 1) + ".gif"; }

std::string PageHead(std::string_view caption, std::string_view colour, bool listing) {
  std::string out = CompactPreamble();
  out += "<style type=\"text/css\">\r\n.nowrap {white-space:nowrap}\r\n"
         ".unread {white-space:nowrap; color:black; font-weight: bold}\r\n";
  // On a listing, read entries stay on one line like unread ones; on message pages they may wrap.
  out += listing ? ".read   {white-space:nowrap; color:gray}" : ".read   {color:gray}";
  out += "\r\n.dheading {color:black; font-size:small}"
         ".cheading {text-align: center ; color:black; font-size:small}</style><TITLE>";
  out += caption;
  out += "</TITLE></head><body bgcolor=\"";
  // The colour is escaped because it may come from a message header.
  out += HtmlEscape(colour);
  out += "\">";
  return out;
}

std::string PageAnswer(const NotesRequest& request, std::string_view page, bool no_cache) {
  // Content-Length is page.size() in bytes, so a UTF-8 page is counted correctly.
  std::string out = request.version + " 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                    std::to_string(page.size()) + "\r\n";
  if (no_cache) out += "Pragma: no-cache\r\nCache-Control: no-cache\r\n";
  out += "\r\n";
  out += page;
  return out;
}

// Names without a user field are skipped. The rest are sorted, and a name holding a space, quote
// or comma is quoted with its quotes doubled: say "hi" becomes "say ""hi""".
std::string UserNameList(const RecordTable& users) {
  std::vector<std::string> names;
  for (const std::string& record : users) {
    std::string name = GetField(record, "user");
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ',';
    if (name.find_first_of(" \",") == std::string::npos) {
      out += name;
      continue;
    }
    out += '"';
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

std::string AddressText(std::string_view text) { return EscapeQueryValue(text); }

std::string MessagePage(const NotesRequest& request, const MessageView& view) {
  const std::string font = MessageFont(request);
  const std::string colour = GetField(view.header, "colour");
  // A message without a colour gets a new random one on every view.
  std::string page = PageHead(Caption(request, "en_MessageViewer"),
                              colour.empty() ? RandomColour() : colour, false);
  page += PreviousLink(request, view.plist, view.shared);
  page += "<p><a class=\"dheading\" HREF=\"/mobilemsg/reply" + MessageArguments(view) + "\">" +
          Caption(request, "en_reply") + "</A> ";
  page += "<a class=\"dheading\" HREF=\"/mobilemsg/delete" + MessageArguments(view) + "\">" +
          Caption(request, "en_delete") + "</A></center></p>";
  page += "<p class=\"dheading\">" + font + Caption(request, "en_from") + ": " +
          Shown(view.header, "from") + "</p>";
  page += "<p class=\"dheading\" >" + font + Shown(view.header, "stamp") + "</p>";
  page += "<p class=\"dheading\" >" + font + Caption(request, "en_subject") + ": " + font +
          Shown(view.header, "title") + "</p>";
  page += "<HR><p class=\"read\" >" + font + ShownBody(view.body) + "</p></BODY></HTML>\r\n";
  return PageAnswer(request, page, false);
}

std::string PlainMessageAnswer(const NotesRequest& request, const MessageView& view) {
  // The header and body are sent unescaped as plain text, after the preamble.
  const std::string text = XhtmlMobilePreamble() + view.header + "\r\n" + view.body;
  return request.version + " 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

std::string MessageForm(const NotesRequest& request, const FormView& view) {
  const std::string font = MessageFont(request);
  // The page colour is the one drawn or inherited into the new header, and it also fills the
  // hidden colour field below.
  std::string page = PageHead(Caption(request, "en_MessageViewer"), GetField(view.header, "colour"), false);
  page += PreviousLink(request, view.plist, view.shared);
  page += "<FORM Action=\"/mobilemsg/newupd\" method=\"POST\">";
  // The hidden NEWREPLY field makes the confirmation page say a reply was sent.
  if (view.reply) page += "<INPUT TYPE=\"HIDDEN\" Name=\"NEWREPLY\" Value=\"NEWREPLY\">";
  page += "<p class=\"dheading\">" + font + Caption(request, "en_from") + ": " +
          Shown(view.header, "from") + "</p>";
  page += "<p class=\"dheading\">" + Caption(request, "en_to") + " : " +
          SelectField("", view.send_to, "sendto", SendToList(request)) + "<p>";
  page += "<p class=\"dheading\" >" + font + Shown(view.header, "stamp") + "</p>";
  page += "<p class=\"dheading\" >" + font + Caption(request, "en_subject") + ": " +
          TextInputField("", view.subject, "newtitle", false, 15) + "</p>";
  page += "<HR><p class=\"read\" >" + font + TextAreaField("", view.text, "newtext", 5, 20) + "</p>";
  // Colour and magnet go back as hidden fields; StoreMessage checks them again and draws new ones
  // when they do not fit.
  page += "<INPUT TYPE=\"HIDDEN\" NAME=\"colour\" VALUE=\"" + Shown(view.header, "colour") + "\">";
  page += "<INPUT TYPE=\"HIDDEN\" NAME=\"magnet\" VALUE=\"" + Shown(view.header, "magnet") + "\">";
  page += "<center><input type=\"submit\" name=\"submit\" value=\"" + Caption(request, "en_send") +
          "\"><input type=\"submit\" name=\"cancel\" value=\"" + Caption(request, "en_Cancel") +
          "\"></CENTER></FORM></center></BODY></HTML>\r\n";
  return PageAnswer(request, page, true);
}

std::string UploadForm(const NotesRequest& request, std::string_view sender, bool sent) {
  std::string page = PageHead(Caption(request, "en_MobileItemUpload"),
                              StyleValue(request, "message", "bgcolor"), false);
  page += "<a class=\"dheading\" href=\"/\">" + Caption(request, "en_Home") + "</A> ";
  if (sent) page += "<p class=\"cheading sent\">" + MessageFont(request) + Caption(request, "en_itemsent") + "</p>\r\n";
  page += "<form action=\"/mobilemsg/newitem\" method=\"post\" enctype=\"multipart/form-data\">\r\n";
  // The sender is escaped because it is a user name placed inside an attribute.
  page += "<input type=\"hidden\" name=\"from\" value=\"" + HtmlEscape(sender) + "\"/>\r\n";
  page += Caption(request, "en_to") + " " +
          SelectField(MessageFont(request), sender, "sendto", SendToList(request)) + "<br />\r\n";
  page += "<input type=\"file\" name=\"uploadpic\" /><br />\r\n";
  page += "<input type=\"submit\" name=\"submit\" value=\"" + Caption(request, "en_SendItem") +
          "\" /><br />\r\n</p></form>\r\n</p></body></html>\r\n";
  return PageAnswer(request, page, true);
}

std::string ConfirmationPage(const NotesRequest& request, const std::string& header,
                             std::string_view body, bool reply) {
  const std::string font = MessageFont(request);
  // The colour is escaped once here and used for both the body and the table.
  const std::string colour = Shown(header, "colour");
  std::string page = XhtmlMobilePreamble() + "<HTML><HEAD>" + font + "<TITLE>" +
                     Caption(request, "en_MessageViewer") + "</TITLE></HEAD><BODY bgcolor=\"" +
                     StyleValue(request, "message", "bgcolor") + "\" >\r\n";
  page += "<BODY bgcolor=\"" + colour + "\" ><CENTER><TABLE bgcolor=\"" + colour + "\">\r\n";
  page += "<TR><TD>" + font + Caption(request, "en_from") + ": " + Shown(header, "from") + "</TD></TR>\r\n";
  page += "<TR><TD>" + font + Shown(header, "stamp") + "</TD></TR>\r\n";
  page += "<TR><TD>" + font + Caption(request, "en_subject") + ": " + Shown(header, "title") +
          "</TD></TR>\r\n";
  page += "<TR><TD><HR></TD></TR>\r\n";
  page += "<TR><TD>" + font + ShownBody(body) + "</TD></TR>\r\n";
  page += "</CENTER></TABLE>" + font + Caption(request, reply ? "en_replysent" : "en_messagesent") +
          "<center></BODY></HTML>\r\n";
  return PageAnswer(request, page, true);
}

std::string PlayerPage(const NotesRequest& request) {
  const std::string colour = StyleValue(request, "album", "bgcolor");
  // The file name is what follows the last '/' or '\', or the whole document when there is none.
  const size_t cut = request.document.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? request.document : request.document.substr(cut + 1);
  std::string page = HtmlPageStart(Caption(request, "en_playing") + " " + HtmlEscape(name), colour);
  page += HtmlTableStart(true, colour, 0, 100) + HtmlRowStart() + "<TD >";
  // The player plays the requested path itself, escaped as a query value.
  page += "<embed src=\"" + AddressText(request.path) +
          "\" AUTOSTART=true  Height=\"50\" width=\"280\" PLAYCOUNT=1 LOOP=1>";
  page += HtmlCellEnd() + HtmlRowEnd() + HtmlTableEnd() + HtmlPageEnd();
  return PageAnswer(request, page, true);
}

}  // namespace qh::notes
