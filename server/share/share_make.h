// Making a link: the address a signed-in user gives is checked as a GET of it
// by that user would be (the folders' access check), and must name a folder
// or file of a published folder.
#pragma once

#include <string>

#include "server/request_context.h"

namespace qh {

class Server;

struct ShareRequest {
  std::string address;  // a site address: "/photos/2024/" or "/photos/a.jpg"
  std::string expires;  // "1h", "1d", "1w", "30d" or "never"
  std::string password; // empty: none
};

struct MadeShare {
  std::string token;  // empty when refused
  std::string error;  // why, for the page
};

// request is the user's own (his credentials are checked again for address).
MadeShare MakeShare(Server& server, const RequestContext& request, const ShareRequest& asked, bool admin);

}  // namespace qh
