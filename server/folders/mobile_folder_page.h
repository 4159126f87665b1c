// The folder page for mobile XHTML browsers: folders and pictures one per
// line, each picture with an access key and a link to its 300-pixel thumbnail.
#pragma once

#include <string_view>

#include "server/request_context.h"

namespace qh {

class Server;

// Answers the page that page_name ("plist.<start>-<count>") names at the end of
// Path, listing DocDir. Path loses the page name.
void SendMobileFolderPage(const Server& server, RequestContext& request, const std::string& page_address,
                          std::string_view page_name);

}  // namespace qh
