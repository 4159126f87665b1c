/*
 * Builds the folder list as one HTML table: plug-in pages, then virtual folders, then FTP folders,
 * each kept only when the record's access rule lets the requesting user in. All three groups write
 * into the same string through one CellRow, so the cell count runs on across groups.
 * SendFoldersPage wraps the list in a page at four cells to a row and answers it.
 */
#include "server/pages/folders_page.h"

#include <charconv>

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/html/html_page.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/access/access_rule.h"
#include "server/http/https_location.h"
#include "server/http/url.h"
#include "server/server.h"

namespace qh {

namespace {

// Writes "</TR><TR>" before the cell that would overflow the row.
class CellRow {
 public:
  explicit CellRow(int per_row) : per_row_(per_row) {}
  // With per_row 4 the 5th, 9th, ... calls write the break and reset the count to 1, so each row
  // holds 4 cells and the first row needs no break.
  void Next(std::string& out) {
    if (++count_ == per_row_ + 1) {
      count_ = 1;
      out += "</TR><TR>";
    }
  }

 private:
  int per_row_;
  int count_ = 0;
};

int CellsPerRow(std::string_view text) {
  int n = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A text that is empty, not a number or followed by other characters gives 4, e.g. "3x" gives 4
  // and "6" gives 6.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return 4;
  return n;
}

// Reads the access rule from the record itself and checks the request's user name and password
// against the user table.
bool Allows(const Server& server, const RequestContext& request, const std::string& rule) {
  return AccessRule::OfObject(rule).AllowsRequester(server.users(), request.http.user_name,
                                                    request.http.password);
}

void AddPluginCells(const Server& server, const RequestContext& request, const std::string& font,
                    CellRow& row, std::string& out) {
  for (const PluginMenuEntry& page : server.plugins().pages()) {
    const std::string& folder = page.folder;
    const std::string& record = page.record;
    // Hidden pages and pages the user may not reach get no cell.
    if (!GetField(record, "hide").empty() || !Allows(server, request, record)) continue;
    std::string target = GetField(record, "target");
    if (!target.empty()) target = "target=\"" + target + "\"";
    std::string icon = GetField(record, "icon");
    // An empty icon takes the shared plug-in icon; a relative one lies under the plug-in's folder,
    // e.g. "a.gif" in folder "x" becomes "/x/a.gif"; one starting with '/' stays as it is.
    if (icon.empty())
      icon = "/styles/plugin.gif";
    else if (icon[0] != '/')
      icon = "/" + folder + "/" + icon;
    // The caption falls back to the folder name.
    std::string name = GetField(record, "name", folder);
    row.Next(out);
    out += "<TD align=\"center\">" + font + "<A HREF=\"/" + folder + "/" + GetField(record, "link") + "\" " +
           target + "><IMG SRC=\"" + icon + "\" border=\"0\" alt=\"" + name + "\"><br>" + font + name +
           "<A></TD>";
  }
}

const char* FolderIcon(const std::string& type) {
  if (type == "folder") return "httpfolder.gif";
  if (type == "music") return "musicfolder.gif";
  if (type == "album") return "photofolder.gif";
  // Any other type takes the library icon.
  return "libraryfolder.gif";
}

void AddVirtualCells(const Server& server, const RequestContext& request, const std::string& fonts,
                     const std::string& font, CellRow& row, std::string& out) {
  for (const std::string& record : server.virtual_folders()) {
    if (!Allows(server, request, record)) continue;
    // A record without a type counts as a plain folder.
    std::string type = GetField(record, "type", "folder");
    std::string name = GetField(record, "virtual");
    row.Next(out);
    out += "<TD align=\"center\">" + fonts + "<A HREF=\"\\" + EscapeAddress(name) +
           "\\\"><IMG SRC=\"\\styles\\" + FolderIcon(type) + "\" border=\"0\" alt=\"" +
           HtmlEscape(type) + "\"><br>" + font + HtmlEscape(name) + "<A></TD>";
  }
}

// The host of the ftp:// links: the one the visitor reached this page by,
// with the FTP listener's port unless it is FTP's own 21.
std::string FtpHost(const Server& server, const RequestContext& request) {
  std::string host = HostWithoutPort(request.http.host);
  const unsigned short port = server.FtpPort();
  // Port 0 and port 21 add nothing, e.g. port 2121 turns host "files.lan" into "files.lan:2121".
  if (port != 0 && port != 21) host += ":" + std::to_string(port);
  return host;
}

// The requesting user's password is never written into the page: the FTP
// client asks for it when it signs in.
void AddFtpCells(const Server& server, const RequestContext& request, const std::string& font,
                 CellRow& row, std::string& out) {
  const std::string host = FtpHost(server, request);
  // A signed-in user's name goes into the link URL-encoded with a trailing '@', so the FTP client
  // signs in as that user; anonymous visitors get no user part.
  std::string user = request.http.user_name.empty() ? std::string() : UrlEncode(request.http.user_name) + "@";
  for (const std::string& record : server.ftp_folders()) {
    if (!Allows(server, request, record)) continue;
    std::string name = GetField(record, "virtual");
    row.Next(out);
    out += "<TD align=\"center\">" + font + "<A HREF=\"ftp://" + user + HtmlEscape(host) + "/" +
           EscapeAddress(name) + "\" target=\"_blank\"><IMG SRC=\"\\styles\\folder.gif\" border=\"0\" "
           "alt=\"" + HtmlEscape(GetField(record, "type", "folder")) + "\"><br>" + font +
           HtmlEscape(name) + "<A></TD>";
  }
}

}  // namespace

std::string FolderList(const Server& server, const RequestContext& request, std::string_view cells) {
  const std::string font = server.StyleValue("folder", "font");
  const std::string fonts = server.StyleValue("folders", "font");
  // The row opened here is the only one opened directly; CellRow closes and reopens rows as cells
  // overflow.
  std::string out = HtmlTableStart(true, server.StyleValue("folder", "bgcolor"), 5, 80);
  out += HtmlRowStart();
  CellRow row(CellsPerRow(cells));
  AddPluginCells(server, request, font, row, out);
  AddVirtualCells(server, request, fonts, font, row, out);
  AddFtpCells(server, request, font, row, out);
  out += HtmlRowEnd();
  out += HtmlTableEnd();
  return out;
}

void SendFoldersPage(const Server& server, RequestContext& request) {
  std::string page = HtmlPageStart("Folders", server.StyleValue("body", "bgcolor"));
  page += FolderList(server, request, "4");
  page += HtmlPageEnd();
  request.AnswerPage(page);
}

}  // namespace qh
