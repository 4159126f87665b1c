// Whether a listener could be bound to an address on this machine.
#pragma once

#include <optional>
#include <string>

namespace qh {

// Nothing for the wildcard addresses ("", "0.0.0.0", "::") and for a numeric
// IPv4 or IPv6 address (brackets allowed) that this machine has, one a
// socket can be bound to right now; otherwise why not, in words for the owner.
std::optional<std::string> AddressProblem(const std::string& address);

}  // namespace qh
