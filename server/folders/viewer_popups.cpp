#include "server/folders/viewer_popups.h"

#include "common/files/app_path.h"
#include "common/files/document_title.h"
#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/html/html_page.h"
#include "common/image/thumbnail.h"
#include "common/support/language.h"
#include "common/support/utf8.h"
#include "server/access/access_rule.h"
#include "server/folders/viewer_list.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

const AccessRule kTitleEditors = AccessRule::OnlyGroup("admin");

std::string Row(const std::string& cells) { return HtmlRowStart() + cells + HtmlRowEnd(); }

std::string Cell(std::string_view attributes, const std::string& content) {
  return HtmlCell(attributes, content) + HtmlCellEnd();
}

// The title a picture shows: its stored title, else its file name.
std::string CurrentTitle(const std::string& document) {
  const std::string name = ExtractFileName(document);
  if (!IsNtfsPath(document)) return name;
  std::string title = ReadDocumentTitle(document);
  return title.empty() ? name : title;
}

std::string UpdateTitle(const RequestContext& request) {
  // The form also sends "sourcedoc"; the file changed is always Document.
  // Titles are stored as UTF-8; a client that still sent Latin-1 is converted.
  const std::string title = TextAsUtf8(QueryValue(request.params, "title"));
  const bool written = WriteDocumentTitle(request.document().file, title);
  return request.Caption(written ? "en_UpdatedTitle" : "en_unabletoUpdate");
}

// Only an administrator sees where the picture lies on the server; anyone else
// gets the picture's address, which the form never uses anyway.
std::string SourceDocument(const RequestContext& request, const std::string& address, bool administrator) {
  return HtmlEscape(administrator ? request.document().file : address);
}

std::string TitleForm(const RequestContext& request, const std::string& page_address, const AlbumLook& look,
                      const std::string& message, bool administrator) {
  const std::string address = EscapeAddress(page_address);
  std::string form = "<FORM Action=\"" + address + "\" method=\"GET\" accept-charset=\"UTF-8\">";
  form += HtmlTableStart(true, look.bgcolor, 0, 100);
  form += Row(Cell("colspan=\"2\"", "<image src=\"" + address + ".x32.jpg\">"));
  form += "<INPUT TYPE=\"HIDDEN\" Name=\"edit\" Value=\"update\">";
  form += "<INPUT TYPE=\"HIDDEN\" Name=\"sourcedoc\" Value=\"" + SourceDocument(request, page_address, administrator) + "\">";
  if (!message.empty()) form += Row(Cell("colspan=\"2\"", look.font + message));
  form += Row(Cell("", look.font + request.Caption("en_title")) +
              Cell("", look.font + "<INPUT TYPE=TEXT Name=\"Title\" size=\"30\" Value=\"" +
                           HtmlEscape(CurrentTitle(request.document().file)) + "\" autocomplete=\"off\">"));
  form += HtmlTableEnd();
  form += "<CENTER><input type=\"image\" src=\"\\styles\\yes.gif\" value=\"submit\" name=\"submit\" alt=\"" +
          request.Caption("en_OK") + "\"></CENTER>";
  return form + "</FORM>";
}

// The browser's own player: it asks for the video in ranges, so playing can
// start and jump anywhere before the whole file has come. The size keeps a
// large video inside the pop-up when no style sheet does.
std::string VideoPlayer(const std::string& path) {
  return "<video src=\"" + EscapeAddress(path) +
         "\" controls autoplay playsinline preload=\"metadata\" style=\"max-width:100%;max-height:90vh\"></video>";
}

}  // namespace

bool MayEditTitles(const Server& server, const RequestContext& request) {
  return kTitleEditors.AllowsRequester(server.users(), request.http.user_name, request.http.password);
}

RouteOutcome SendTitlePage(const Server& server, RequestContext& request, const std::string& action,
                           const std::string& address) {
  std::string message;
  if (action == "update") {
    // The edit link is drawn for administrators only; a change that arrives
    // from anyone else is refused, whatever link it came from.
    if (!MayEditTitles(server, request)) return RouteOutcome::kNotAuthorised;
    message = UpdateTitle(request);
  }
  const AlbumLook look = AlbumLookOf(server);
  std::string page = HtmlPageStart(request.Caption("en_edit"), look.bgcolor);
  page += TitleForm(request, address, look, message, MayEditTitles(server, request));
  page += HtmlPageEnd();
  request.AnswerPage(page);
  return RouteOutcome::kReplySet;
}

void SendPlayerPage(const Server& server, RequestContext& request, const std::string& address) {
  const AlbumLook look = AlbumLookOf(server);
  const std::string title = request.Caption("en_playing") + " " + HtmlEscape(ExtractFileName(request.document().file));
  // The pop-up has no font value to bring a style sheet; a style may name one.
  std::string page = HtmlPageStart(title, look.bgcolor, server.StyleValue("player", "head"));
  page += HtmlTableStart(true, look.bgcolor, 0, 100);
  page += HtmlRowStart() + HtmlCell("", "");
  page += IsVideoName(request.document().file) ? VideoPlayer(address)
                                        : "<embed src=\"" + EscapeAddress(address) +
                                              "\" AUTOSTART=true  Height=\"50\" width=\"280\" PLAYCOUNT=1 LOOP=1>";
  page += HtmlCellEnd() + HtmlRowEnd() + HtmlTableEnd() + HtmlPageEnd();
  request.AnswerPage(page);
}

}  // namespace qh
