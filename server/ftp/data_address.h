// The addresses of data connections: PORT and EPRT arguments in, PASV and EPSV
// answers out, and the rule for where an active connection may go.
//
// Security: an active data connection goes only to the control connection's
// own peer and to a port of 1024 or above. Otherwise a client could make this
// server connect to any host and port in its name (the FTP bounce attack) and
// send it bytes of the client's choosing through STOR and RETR.
#pragma once

#include <asio.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qh::ftp {

// "h1,h2,h3,h4,p1,p2" (each 0 to 255).
std::optional<asio::ip::tcp::endpoint> ParsePortArgument(std::string_view argument);
// "<d>1<d>address<d>port<d>" or with 2 for IPv6; d is any printable delimiter.
// A well-formed argument naming another network family gives nothing and sets
// *unknown_family (when given), so the caller can answer 522 instead of 501.
std::optional<asio::ip::tcp::endpoint> ParseEprtArgument(std::string_view argument,
                                                         bool* unknown_family = nullptr);
// The family an EPSV argument asks for: 0 for none, 1 (IPv4), 2 (IPv6), or
// nothing when the argument is neither empty nor a family number.
std::optional<unsigned> EpsvFamily(std::string_view argument);
// The RFC 2428 family number of an address as a client sees it (1 or 2).
unsigned FamilyNumber(const asio::ip::address& address);
// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)."
std::string PassiveReply(const asio::ip::address_v4& address, unsigned short port);
// "229 Entering Extended Passive Mode (|||port|)"
std::string ExtendedPassiveReply(unsigned short port);
// An IPv4-mapped IPv6 address as plain IPv4; others unchanged (an IPv6 zone
// is kept, since binding a link-local address needs it).
asio::ip::address Unmapped(const asio::ip::address& address);
// True when two addresses name the same host: mapped IPv4 and zones aside.
bool SameHost(const asio::ip::address& a, const asio::ip::address& b);
// True when an active data connection to target may be made for a client at peer.
bool ActiveTargetAllowed(const asio::ip::tcp::endpoint& target, const asio::ip::address& peer);

}  // namespace qh::ftp
