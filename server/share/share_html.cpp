/*
 * Builds the HTML pages for share links as strings. Every page is wrapped by SharePageStart, which
 * carries the shared style, and SharePageEnd. The folder page lists only the folder's direct
 * entries, adds a thumbnail for pictures and appends query_extra to every link so that each
 * follow-up request carries it. ShareTable and ShareForm make up the list and create form that the
 * share pages module places on its pages.
 */
#include "server/share/share_html.h"

#include <ctime>

#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/image/thumbnail.h"
#include "server/zip/folder_download.h"
#include "server/zip/folder_entries.h"

namespace qh {

namespace {

constexpr std::string_view kStyle =
    "*{box-sizing:border-box}body{font-family:sans-serif;margin:0 auto;padding:1em;max-width:64em}"
    "input[type=text],input[type=password]{width:100%;max-width:30em}"
    "h1{font-size:1.4em;word-break:break-all}"
    ".qh-items{display:grid;grid-template-columns:repeat(auto-fill,minmax(9em,1fr));gap:1em;"
    "list-style:none;padding:0}"
    ".qh-items li{text-align:center;word-break:break-all}.qh-items img{max-width:100%;height:auto}"
    "table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #ddd;padding:.4em;"
    "text-align:left;overflow-wrap:break-word}.qh-table{overflow-x:auto}"
    "form.qh-share label{display:block;margin:.5em 0}input,select,button{font-size:1em;padding:.3em}"
    ".qh-new{background:#eef6ee;padding:.6em;word-break:break-all}.qh-error{color:#a00}";

// The first character of query_extra is dropped and '?' put in its place. The address is escaped
// by EscapeAddress and the query by HtmlEscape.
std::string WithQuery(const std::string& address, std::string_view query_extra) {
  if (query_extra.empty()) return EscapeAddress(address);
  return EscapeAddress(address) + "?" + HtmlEscape(query_extra.substr(1));
}

std::string TimeText(std::time_t when) {
  // An expiry of 0 is what MakeShare stores for a link that never expires.
  if (when == 0) return "never";
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  // The text shows UTC, from gmtime_r. For a four-digit year it is 20 characters, well inside the
  // buffer.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

}  // namespace

std::string SharePageStart(std::string_view title) {
  return "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta name=\"referrer\" content=\"no-referrer\"><title>" +
         HtmlEscape(title) + "</title><style>" + std::string(kStyle) + "</style></head><body><h1>" +
         HtmlEscape(title) + "</h1>\r\n";
}

std::string SharePageEnd() { return "</body></html>\r\n"; }

std::string SharedFolderPage(const ConfinedPath& folder, std::string_view title,
                             std::string_view address, std::string_view query_extra) {
  // The download-all links come before the item list.
  std::string page = SharePageStart(title) + DownloadAllLinks(address, query_extra) + "<ul class=\"qh-items\">";
  // kTopOnly lists only direct children, so a subfolder is reached by following its own link.
  zip::FolderEntries listing(folder, {}, zip::FolderEntries::Depth::kTopOnly);
  zip::SourceEntry entry;
  while (listing.Next(entry)) {
    // A folder gets a trailing '/' in its address and a file does not, for example "/~s/T/sub/"
    // plus "pics" gives "/~s/T/sub/pics/".
    const std::string target = std::string(address) + entry.name + (entry.folder ? "/" : "");
    page += "<li><a href=\"" + WithQuery(target, query_extra) + "\">";
    // A picture's thumbnail is served at the entry's own address with a suffix added.
    if (IsThumbnailSource(entry.name))
      page += "<img src=\"" + WithQuery(target + ".xix.jpg", query_extra) + "\" alt=\"\"><br>";
    // The visible name is HTML-escaped separately from the href, which went through EscapeAddress.
    page += HtmlEscape(entry.name) + (entry.folder ? "/" : "") + "</a></li>";
  }
  return page + "</ul>" + SharePageEnd();
}

std::string SharedFilePage(std::string_view name, std::string_view base, std::string_view query_extra) {
  const std::string target = std::string(base) + std::string(name);
  std::string page = SharePageStart(name);
  // Only pictures get a preview, at a suffixed address of the file.
  if (IsThumbnailSource(std::string(name)))
    page += "<p><img src=\"" + WithQuery(target + ".x32.jpg", query_extra) + "\" alt=\"\"></p>";
  return page + "<p><a href=\"" + WithQuery(target, query_extra) + "\" download>Download " +
         HtmlEscape(name) + "</a></p>" + SharePageEnd();
}

std::string SharePasswordPage(std::string_view base, bool wrong) {
  std::string page = SharePageStart("This link has a password");
  if (wrong) page += "<p class=\"qh-error\">That password is not right.</p>";
  // The password is posted back to the link's own base address.
  return page + "<form class=\"qh-share\" method=\"post\" action=\"" + EscapeAddress(base) +
         "\"><label>Password <input type=\"password\" name=\"password\" autofocus "
         "autocomplete=\"off\"></label><button type=\"submit\">Open</button></form>" +
         SharePageEnd();
}

std::string ShareTable(const std::vector<Share>& shares, std::string_view action, bool show_owner) {
  // With no links there is no table, only a short note.
  if (shares.empty()) return "<p>No links.</p>";
  // A phone scrolls the table sideways rather than breaking its words apart.
  std::string table = "<div class=\"qh-table\"><table><tr><th>Link</th>";
  if (show_owner) table += "<th>Made by</th>";
  table += "<th>Shares</th><th>Expires</th><th>Password</th><th></th></tr>";
  for (const Share& share : shares) {
    table += "<tr><td>" + HtmlEscape(share.short_id) + "</td>";
    if (show_owner) table += "<td>" + HtmlEscape(share.owner) + "</td>";
    // A share of a whole folder has an empty path and shows as "/photos/"; the extra '/' is only
    // added to a folder share with a path below it.
    table += "<td>/" + HtmlEscape(share.folder) + "/" + HtmlEscape(share.path) +
             (share.is_folder && !share.path.empty() ? "/" : "") + "</td><td>" + TimeText(share.expires) +
             "</td><td>" + (share.password.empty() ? "no" : "yes") + "</td><td><form method=\"post\" action=\"" +
             EscapeAddress(action) + "\"><input type=\"hidden\" name=\"action\" value=\"revoke\">"
             "<input type=\"hidden\" name=\"id\" value=\"" + HtmlEscape(share.short_id) +
             "\"><button type=\"submit\">Revoke</button></form></td></tr>";
  }
  return table + "</table></div>";
}

// The form always posts to /~s/mine, and address prefills the path field.
std::string ShareForm(std::string_view address, bool never_allowed) {
  std::string form =
      "<form class=\"qh-share\" method=\"post\" action=\"/~s/mine\"><input type=\"hidden\" name=\"action\" "
      "value=\"create\"><label>Folder or file <input type=\"text\" name=\"path\" size=\"40\" value=\"" +
      HtmlEscape(address) +
      "\" placeholder=\"/photos/2024/\"></label><label>Expires after <select name=\"expires\">"
      "<option value=\"1h\">1 hour</option><option value=\"1d\" selected>1 day</option>"
      "<option value=\"1w\">1 week</option><option value=\"30d\">30 days</option>";
  // "never" is offered only when never_allowed is set; Lifetime refuses it for a non-admin anyway.
  if (never_allowed) form += "<option value=\"never\">never</option>";
  return form +
         "</select></label><label>Password (optional) <input type=\"password\" name=\"password\" "
         "autocomplete=\"new-password\"></label><button type=\"submit\">Make link</button></form>";
}

}  // namespace qh
