/*
 * Builds the listing page by collecting the caller's own folder or every board the caller may
 * read, dropping thumbnails and settings files, and sorting by date. It then draws the slice of
 * entries that PageLinks picks from the numbers after "plist.". Message files link to the open
 * command with their folder, the listing and the shared value, so the message page can lead back.
 * Other files link straight to their stored address.
 */
#include "plugins/notes/notes_listing.h"

#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/html/html_escape.h"
#include "common/html/page_links.h"
#include "plugins/notes/notes_pages.h"

namespace qh::notes {

namespace {

// The two views' addresses: the shared one adds only the query, so reload and switch keep the same
// page slice.
constexpr std::string_view kPersonalList = "/mobilemsg/plist.0-8";
constexpr std::string_view kSharedList = "/mobilemsg/plist.0-8?shared=shared";

TFileList CollectEntries(const NotesRequest& request, const Caller& caller, bool shared) {
  TFileList list;
  if (!shared) {
    // A caller with no own folder, such as a visitor, gets an empty list.
    if (auto own = ResolveFolder("", caller, request.program_folder)) {
      ScanFolder(list, "", own->path, "", false);
    }
  } else {
    for (const MessageBoard& board : kMessageBoards) {
      auto folder = ResolveFolder(board.folder, caller, request.program_folder);
      if (folder && CanRead(*folder, caller, request)) {
        // Each board is scanned with its prefix, which later becomes the folder argument of its
        // entries' links.
        ScanFolder(list, "", folder->path, board.prefix, false);
      }
    }
  }
  // Walking from the end lets Delete remove an entry without shifting entries not yet checked.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const std::string name = list.Name(i);
    if (IsThumbnailName(name) || AsciiLower(name) == "_settings.txt") list.Delete(i);
  }
  // Sorting after filtering keeps page counts and numbering in line with what is shown.
  list.SortByDate();
  return list;
}

// The text and address of one entry.
void DescribeEntry(const NotesRequest& request, const Caller& caller, const TFileList& list, int i,
                   std::string_view listing_address, std::string_view shared,
                   std::string& text, std::string& address) {
  const std::string name = list.Name(i);
  const std::string prefix = list.Prefix(i);
  if (IsMessageFileName(name)) {
    const std::string path = MessageFolderPath(list.PrefixedName(i), caller.name, request.program_folder);
    // When the message path cannot be found, the header stays empty and the from and title fall
    // back to the file name and the list description.
    const std::string header = path.empty() ? std::string() : ReadMessageFile(path, false).header;
    text = HtmlEscape(GetField(header, "from", name)) + " \"" +
           HtmlEscape(GetField(header, "title", list.Description(i))) + "\"";
    address = "/mobilemsg/open?folder=" + AddressText(prefix) + "&file=" + AddressText(name) +
              "&plist=" + AddressText(listing_address) + "&shared=" + AddressText(shared);
  } else {
    text = HtmlEscape(name) + "(" + HtmlEscape(list.Description(i)) + " " + list.DateText(i) + " " +
           list.SizeText(i) + " bytes)";
    // A personal entry has an empty prefix and gives "/mobilemsg//name"; StoreSegments skips the
    // empty segment, so the caller's own folder serves it.
    address = "/mobilemsg/" + AddressText(prefix) + "/" + AddressText(name);
  }
  address = EncodeSpaces(address);
}

std::string ViewLinks(const NotesRequest& request, bool shared) {
  const std::string_view reload = shared ? kSharedList : kPersonalList;
  // The second link always switches to the other view.
  const std::string_view other = shared ? kPersonalList : kSharedList;
  const std::string other_caption = shared ? "en_viewpersonalmobile" : "en_viewsharedmobile";
  return "<A class=\"dheading\" HREF=\"" + std::string(reload) + "\">" + Caption(request, "en_reload") +
         "</a> <A class=\"dheading\" HREF=\"" + std::string(other) + "\">" +
         Caption(request, other_caption) + "</a>";
}

}  // namespace

std::string ListingPage(const NotesRequest& request, const Caller& caller, std::string_view command,
                        std::string_view listing_address, std::string_view shared) {
  // Only the exact value "shared" picks the boards; any other value, including empty, lists the
  // personal folder.
  const bool shared_view = shared == "shared";
  const TFileList list = CollectEntries(request, caller, shared_view);
  const std::string font = MessageFont(request);
  // Listing "/mobilemsg/plist.0-8" with command "plist.0-8" gives base "/mobilemsg/" and numbers
  // "0-8".
  std::string_view base = listing_address.substr(0, listing_address.size() - command.size());
  const PageLinkSet links = PageLinks(request.language, font, base, command.substr(6), list.Count());
  std::string page = PageHead(Caption(request, "en_MessageViewer"),
                              StyleValue(request, "message", "bgcolor"), true);
  page += " <A  class=\"dheading\" href=\"/\">" + Caption(request, "en_Home") + "</a> ";
  page += ViewLinks(request, shared_view);
  // The range shown is one-based: start 0 and last 7 read "1-8".
  page += "<p class=\"cheading\" >" + font + Caption(request, "en_messages") +
          "</p><p class=\"cheading\" >(" + std::to_string(links.start + 1) + "-" +
          std::to_string(links.last + 1) + " " + Caption(request, "en_displaymsgof") + " " +
          std::to_string(list.Count()) + ")</p>";
  // n counts from 1 on each page and doubles as the access key; the loop also stops at the list's
  // end when links.last reaches past it.
  for (int i = links.start, n = 1; i <= links.last && i < list.Count(); ++i, ++n) {
    std::string text, address;
    DescribeEntry(request, caller, list, i, listing_address, shared, text, address);
    // A read-only entry is drawn with the "unread" class, the others with "read".
    page += std::string("<p><a class=\"") + (list.IsReadOnly(i) ? "unread" : "read") +
            "\" accesskey=\"" + std::to_string(n) + "\" href=\"" + address + "\">" +
            std::to_string(n) + " " + text + "</a></p>\r\n";
  }
  page += "<br class=\"nowrap\">" + Caption(request, "en_pages") + " " + links.numbers +
          "</br></span></BODY></HTML>\r\n";
  // The listing is sent uncached so a reload shows new and deleted messages.
  return PageAnswer(request, page, true);
}

}  // namespace qh::notes
