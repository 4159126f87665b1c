/*
 * Builds a folder listing page for mobile browsers from the request's document folder.
 * SendMobileFolderPage scans the folder once, keeps its sub-folders and pictures, and passes the
 * part of the page name after "plist." to PageLinks, which picks the range of entries to show. The
 * head, the home and parent links, the counts, the entries of that range and the page numbers are
 * then joined into one string and sent with AnswerPage. Counts and Entries both read the same
 * PageLinkSet, so the range they show always matches.
 */
#include "server/folders/mobile_folder_page.h"

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/html/html_address.h"
#include "common/html/html_cells.h"
#include "common/html/html_escape.h"
#include "common/html/html_page.h"
#include "common/support/language.h"
#include "common/html/page_links.h"
#include "server/folders/viewer_list.h"
#include "server/server.h"

namespace qh {

namespace {

constexpr std::string_view kPageNamePrefix = "plist.";

bool IsShownPicture(const std::string& name) {
  const std::string lower = AsciiLower(name);
  const std::string ext = AsciiLower(ExtractFileExt(name));
  // A name with no extension passes only if IsPhonePicture accepts it; otherwise its lowercased
  // extension must be found in the list text.
  if ((ext.empty() || std::string_view(".bmp,.jpg,.jpeg,.gif").find(ext) == std::string_view::npos) &&
      !IsPhonePicture(ext))
    return false;
  // Generated thumbnails sit beside their pictures and would otherwise be listed as pictures of
  // their own.
  for (std::string_view thumb : {".xix.jpg", ".x32.jpg", ".x64.jpg"}) {
    if (lower.ends_with(thumb)) return false;
  }
  return true;
}

// Folders and pictures in the order of the scan.
TFileList ShownEntries(const std::string& folder) {
  TFileList list;
  ScanFolder(list, "", folder, "");
  // Deleting from the end keeps the indices of entries not yet checked valid.
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (!list.IsFolder(i) && !IsShownPicture(list.Name(i))) list.Delete(i);
  }
  return list;
}

std::string Head(const Server& server, const RequestContext& request) {
  return XhtmlMobilePreamble() + "<head>\r\n<style type=\"text/css\">\r\n.nowrap {white-space:nowrap}\r\n" +
         ".unread {white-space:nowrap; color:black; font-weight: bold}\r\n" +
         ".read   {white-space:nowrap; color:gray}\r\n" +
         ".dheading {color:black; font-size:small}" +
         ".cheading {text-align: center ; color:black; font-size:small}</style>\r\n" +
         "<TITLE>" + request.Caption("en_MessageViewer") + "</TITLE></head>\r\n<body bgcolor=\"" +
         server.StyleValue("message", "bgcolor") + "\">";
}

std::string Counts(const Server& server, const RequestContext& request, const PageLinkSet& links,
                   int total) {
  // The range is zero-based, so start 0 and last 9 of 25 entries reads "(1-10 of 25)".
  return "<p class=\"cheading\" >" + server.StyleValue("message", "font") + request.Caption("en_displayitems") +
         "</p><p class=\"cheading\" >(" + std::to_string(links.start + 1LL) + "-" +
         std::to_string(links.last + 1LL) + " " + request.Caption("en_displayitemsof") + " " + std::to_string(total) +
         ")</p>";
}

// A picture address as the phone sends it: markup-safe, blanks as %20.
std::string PictureAddress(const std::string& folder_address, const std::string& name) {
  std::string out;
  for (char c : EscapeAddress(folder_address + name)) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

std::string Entries(const TFileList& list, const PageLinkSet& links, const std::string& address) {
  std::string out;
  // Only pictures get access keys, numbered from 1 in page order; folders in between don't use up
  // a number.
  int key = 0;
  for (int i = links.start; i <= links.last; ++i) {
    const std::string name = list.Name(i);
    if (list.IsFolder(i)) {
      // A folder's link opens its own listing at the first page, "plist.0-10".
      out += "<p><a  class=\"read\" HREF=\"" + EscapeAddress(address + name) + "/plist.0-10\">" +
             HtmlEscape(name) + "</a></p>";
      continue;
    }
    ++key;
    out += "<p><a class=\"read\" accesskey=\"" + std::to_string(key) + "\" href=\"" +
           PictureAddress(address, name) + ".x32.jpg\">" + std::to_string(key) + " " + HtmlEscape(name) + "(" +
           HtmlEscape(list.Description(i)) + " " + list.DateText(i) + " " + list.SizeText(i) +
           " bytes)</a></p>\r\n";
  }
  return out;
}

}  // namespace

void SendMobileFolderPage(const Server& server, RequestContext& request, const std::string& page_address,
                          std::string_view page_name) {
  const std::string address = PagedFolderAddress(page_address, page_name);
  request.log_address = address;
  const std::string album_font = server.StyleValue("album", "font");
  const TFileList list = ShownEntries(request.document().folder);
  const PageLinkSet links =
      PageLinks(request.captions(), album_font, address, page_name.substr(kPageNamePrefix.size()), list.Count());

  std::string page = Head(server, request);
  page += " <A  class=\"dheading\" href=\"/\">" + request.Caption("en_Home") + "</a> ";
  page += ParentLink(album_font, address);
  page += Counts(server, request, links, list.Count());
  page += Entries(list, links, address);
  page += "<br class=\"nowrap\">" + request.Caption("en_pages") + " " + links.numbers +
          "</br></span></BODY></HTML>\r\n";
  request.AnswerPage(page);
}

}  // namespace qh
