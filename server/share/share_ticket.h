// What a visitor who gave a share's password carries in the addresses of its
// pages ("k=<expiry>.<mac>"), so that no cookie and no second password entry
// is needed: a MAC over the link's digest and the ticket's end, keyed by a
// secret the process draws at start. A restart or the end of its hours ends
// it; the visitor then gives the password again.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace qh {

std::string MakeShareTicket(std::string_view share_hash, std::time_t now);
bool ShareTicketValid(std::string_view ticket, std::string_view share_hash, std::time_t now);

}  // namespace qh
