// The machine's own IP addresses, as the network stack reports them.
#pragma once

#include <string>

namespace qh {

// Every IPv4 and IPv6 address of every interface (read with getifaddrs), as
// text, sorted and joined with commas; empty when the list cannot be read.
std::string LocalAddressList();

}  // namespace qh
