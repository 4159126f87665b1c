// Where a plain request is sent when the site is to be visited over HTTPS.
#pragma once

#include <string>

#include "server/http/request.h"

namespace qh {

// The host of a Host header without its port: a name of letters, digits,
// dots and hyphens, or an IPv6 address in brackets (kept with them). Empty
// when the header holds anything else.
std::string HostWithoutPort(const std::string& host_header);

// "https://<host>[:port]<path>[?query]" for the request. The host comes from
// its Host header, or fallback_host (the address the client connected to)
// when the header is missing or not a plain host; port 443 is left out.
std::string HttpsLocation(const Request& request, unsigned short port,
                          const std::string& fallback_host);

}  // namespace qh
