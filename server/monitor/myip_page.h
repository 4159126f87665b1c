// The "System IP" page at /myip: the last address and host name the settings record.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// The whole answer (status line, headers, body) for a request of the given HTTP
// version. `dnsaliasconf` is the settings record whose lastip, dnsentry and
// "last status" fields are shown; font and bgcolor are the style's body values.
// Every text is the owner's own setting and is sent as it stands.
std::string SystemIpAnswer(std::string_view http_version, std::string_view dnsaliasconf,
                           std::string_view font, std::string_view bgcolor);

}  // namespace qh
