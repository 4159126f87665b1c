// A visitor following a share link: the token is looked up, the password
// asked for when the link has one, and the shared folder or file answered
// from inside it (never anything above or beside it).
#pragma once

#include <optional>
#include <string>

#include "server/request_context.h"

namespace qh {

class Server;

// The link's part of a share address: "/~s/<token>/<rest>" gives token and rest.
struct ShareAddress {
  std::string token;
  std::string rest;  // below the shared folder ('/'-separated); may end in '/'
};
ShareAddress SplitShareAddress(std::string_view path);

// A link's address as the log and the refusal pages name it, with the token
// replaced by the link's short id ("-" for a text that is no token); nothing
// for an address that is no link's (the list pages, any other).
struct HiddenShareAddress {
  std::string shown;
  std::string token;
};
std::optional<HiddenShareAddress> HideShareToken(std::string_view path);

// The site's client address rule (iplist) holds for share addresses too.
bool ShareClientAllowed(const RequestContext& request);

// The visit of a link, and the post of its password. The mapping has hidden
// the token (RequestContext::share_token), so that whatever follows (a
// refusal, a log line) names the link by its short id.
RouteOutcome AnswerShareVisit(Server& server, RequestContext& request);
void AnswerSharePassword(Server& server, RequestContext& request);

}  // namespace qh
