// Whether a request comes from a page of this site. A browser sends the
// visitor's credentials with every request to this site, also with those that
// another site's page makes (an <img>, a form, a fetch); what tells them
// apart is what the browser says about where the request began.
#pragma once

#include <string>
#include <string_view>

#include "server/http/request.h"

namespace qh {

// True when a browser says the request began outside this site, by the first
// of these that the request carries:
// - Sec-Fetch-Site: only "same-origin" and "none" (the visitor typed the
//   address or chose a bookmark) are this site's; "same-site" (a page on
//   another port or another name of the same host) and "cross-site" are not;
// - Origin, else Referer: this site only when it names the scheme, host and
//   port that the request reached (the listener's scheme, the Host header),
//   ASCII case ignored and default ports understood; "null" names no site.
// A request with none of them is no browser's (curl, the setup program's
// reload, the tray's status poll): false.
bool ComesFromAnotherSite(const Request& request);

// True when the peer address is this machine's own (127.x.x.x or ::1).
bool IsLoopbackPeer(const std::string& address);

// True when address ("scheme://host[:port]" with anything after it) names the
// site that the request reached.
bool NamesThisSite(std::string_view address, const Request& request);

}  // namespace qh
