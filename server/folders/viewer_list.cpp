/*
 * Builds the paged folder page of the folder viewer. SendFolderPage strips the page name from the
 * address to get the folder address, then asks the scan cache for the folder's items; the cache's
 * callback turns the item total and the requested range into the page links. Heading, ParentLink,
 * ItemCells and Foot then draw the page from those links and items. Each helper returns an HTML
 * piece, and SendFolderPage joins them in page order.
 */
#include "server/folders/viewer_list.h"

#include <algorithm>

#include "common/html/html_address.h"
#include "common/html/html_cells.h"
#include "common/html/html_escape.h"
#include "common/html/html_page.h"
#include "common/support/language.h"
#include "common/html/page_links.h"
#include "server/folders/viewer_popups.h"
#include "server/http/url.h"
#include "server/folders/folder_resolution.h"
#include "server/folders/scan_cache.h"
#include "server/server.h"
#include "server/zip/folder_download.h"
#include "server/upload/upload_panel.h"

namespace qh {

namespace {

constexpr int kCellsPerRow = 5;
constexpr std::string_view kPageNamePrefix = "plist.";

std::string Heading(const RecordTable& captions, const AlbumLook& look, const std::string& parent, const PageLinkSet& links,
                    int total) {
  // Start and last are zero-based, so one is added for display: start 0 and last 9 read "1 to 10
  // of total". The long long addition keeps the sum from overflowing.
  return "<TABLE bgcolor=\"" + look.bgcolor + "\"><TR><TD width=\"200\"><B>" + parent +
         "</B></TD><TD>" + look.font + LangText(captions, "en_displayitems") + " " +
         std::to_string(links.start + 1LL) + " " + LangText(captions, "en_displayitemsto") + " " +
         std::to_string(links.last + 1LL) + " " + LangText(captions, "en_displayitemsof") + " " +
         std::to_string(total) + "</TD></TR></TABLE>";
}

std::string Description(const FileEntry& item) {
  // The lines are joined with CRLF: the description, then the modified date, then the size in
  // bytes.
  return item.description + "\r\n" + FormatListDate(item.modified) + "\r\n" +
         std::to_string(item.size) + " bytes";
}

std::string ItemCells(const RecordTable& captions, const ItemList& items, const PageLinkSet& links, const std::string& address,
                      const AlbumLook& look, bool edit) {
  std::string cells;
  int written = 0;
  // Start and last are both included. A new table row begins before every fifth cell after the
  // first, so cells 0–4 share one row and cell 5 opens the next.
  for (long long i = links.start; i <= links.last; ++i) {
    if (written > 0 && written % kCellsPerRow == 0) cells += "</TR><TR>";
    ++written;
    const FileEntry& item = items[static_cast<size_t>(i)];
    if (item.is_folder)
      cells += FolderCell(address, item.name, look.font);
    else
      cells += FileCell(captions, address, item.name, Description(item), look.font, edit);
  }
  return cells;
}

std::string Foot(const AlbumLook& look, const PageLinkSet& links) {
  // Closes the CENTER and item table opened in SendFolderPage, then draws the previous link, the
  // page numbers and the next link.
  return "</CENTER></TABLE><center><table bgcolor=\"" + look.bgcolor + "\"><tr><td>" +
         links.previous + "</td><td>" + look.font + links.numbers + "</td><td>" + links.next +
         "</td></tr></table></center> </BODY></HTML>\r\n";
}

}  // namespace

// The name is Document's, lower-cased, so it is matched by length; a Path that
// ends otherwise loses its last segment.
std::string PagedFolderAddress(const std::string& path, std::string_view page_name) {
  // For "/photos/plist.0-10" and a ten-character page name, index 7 is '/', so "/photos/" is
  // returned.
  if (path.size() > page_name.size() && path[path.size() - page_name.size() - 1] == '/')
    return path.substr(0, path.size() - page_name.size());
  return path.substr(0, path.rfind('/') + 1);
}

AlbumLook AlbumLookOf(const Server& server) {
  return {server.StyleValue("album", "bgcolor"), server.StyleValue("album", "font")};
}

std::string ParentLink(std::string_view font, std::string_view address) {
  std::string text = UrlDecodePath(address);
  // Removes one character of each "//" at a time, so "///" also ends as a single '/'.
  for (size_t pos = text.find("//"); pos != std::string::npos; pos = text.find("//"))
    text.erase(pos, 1);
  // Every '/' in turn becomes '\'; the pieces before all but the last one make
  // the parent's address (the first piece alone for a top folder).
  std::string link;
  size_t previous = 0;
  for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/')) {
    std::string piece = text.substr(previous, slash - previous);
    text[slash] = '\\';
    // A top folder such as "/a/" has no earlier piece to add, so its own piece "\a" becomes the
    // link and the page links to itself.
    if (text.find('/') != std::string::npos || link.empty()) link += piece;
    // Previous stays on the slash, so each piece keeps its leading '\'. For "/a/b/" the pieces are
    // "", "\a" and "\b"; the last is dropped, so the link is "/a".
    previous = slash;
  }
  std::replace(link.begin(), link.end(), '\\', '/');
  return "<A HREF=\"" + EscapeAddress(link) + "/plist.0-10\">" + std::string(font) +
         HtmlEscape(text) + "</a>";
}

void SendFolderPage(const Server& server, RequestContext& request, const std::string& page_address,
                    std::string_view page_name, ScanCache& cache) {
  const AlbumLook look = AlbumLookOf(server);
  const std::string address = PagedFolderAddress(page_address, page_name);
  request.log_address = address;
  const std::string range(page_name.substr(kPageNamePrefix.size()));
  PageLinkSet links;
  // Links is filled only inside this callback, which gets the item total. The range it returns is
  // what Heading, ItemCells and Foot later read back from links.
  const ItemList& items = cache.Items(request.document().folder, [&](int total) {
    links = PageLinks(request.captions(), look.font, address, range, total);
    return ScanCache::Shown{links.start, links.last};
  });
  const int total = static_cast<int>(items.size());

  // A music folder is captioned as one; every other viewed kind as an album.
  const char* caption = request.access.folder_kind == FolderKind::kMusic ? "en_MusicViewer" : "en_PhotoAlbumViewer";
  std::string page = HtmlViewerPageStart(request.Caption(caption), look.bgcolor, false);
  page += "<CENTER>\r\n";
  page += Heading(request.captions(), look, ParentLink(look.font, address), links, total);
  page += DownloadAllLine(request, address);
  page += UploadPanel(request, address);
  page += "<TABLE bgcolor=\"" + look.bgcolor + "\"><TR>";
  // Title-edit links are drawn in file cells only for requesters that MayEditTitles allows.
  page += ItemCells(request.captions(), items, links, address, look, MayEditTitles(server, request));
  page += Foot(look, links);
  request.AnswerPage(page);
}

}  // namespace qh
