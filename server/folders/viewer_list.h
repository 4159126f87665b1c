// The folder page of the folder viewer: the folder's items, five cells a row,
// one page of the list at a time, with the way back to the parent folder and
// the links to the other pages.
#pragma once

#include <string>
#include <string_view>

#include "server/request_context.h"

namespace qh {

class Server;
class ScanCache;

// The album style: every page of the folder viewer is drawn in it.
struct AlbumLook {
  std::string bgcolor;  // background colour of pages and tables
  std::string font;     // opening font tag put in front of texts
};
AlbumLook AlbumLookOf(const Server& server);

// The link to the first page of the parent folder of address (a folder
// address ending in '/'), showing the address with '\' for every '/'. The
// top folder of a virtual folder links to its own first page.
std::string ParentLink(std::string_view font, std::string_view address);

// Path without the page name ("plist.0-10") at its end, ending in '/'.
std::string PagedFolderAddress(const std::string& path, std::string_view page_name);

// Answers the folder page that page_name ("plist.<start>-<count>") names at the
// end of Path, listing DocDir. Path loses the page name, as the log shows it.
void SendFolderPage(const Server& server, RequestContext& request, const std::string& page_address,
                    std::string_view page_name, ScanCache& cache);

}  // namespace qh
