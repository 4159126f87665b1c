// The "System IP" page at /myip: the last address and host name the settings record.
#pragma once

#include <string_view>

#include "server/http/reply.h"

namespace qh {

// The page as a reply: HTML without the no-cache lines. `dnsaliasconf` is the
// settings record whose lastip, dnsentry and "last status" fields are shown;
// font and bgcolor are the style's body values. Every text is the owner's own
// setting and is sent as it stands.
Reply SystemIpReply(std::string_view dnsaliasconf, std::string_view font, std::string_view bgcolor);

}  // namespace qh
