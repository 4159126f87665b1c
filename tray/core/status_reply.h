// The status page of the local site as the tray manager reads it.
#pragma once

#include <string>
#include <string_view>

namespace qh::tray {

// One reply of /usr/stat.htt: a record {online=..}{inchat=..}{messages=..}
// {servername=..}{version=..}.
struct StatusReply {
  long long online = 0;   // users on line; a value that is not a whole number reads as 0
  long long inchat = 0;   // users in chat rooms, the same way
  std::string messages;   // a text about messages (line breaks restored)
  std::string servername; // the server's display name
  std::string version;    // the server's version text
};

StatusReply ParseStatusReply(std::string_view body);

}  // namespace qh::tray
