// Opening a listening socket, and the text of a client's address, shared by
// the HTTP and FTP listeners.
#pragma once

#include <asio.hpp>
#include <string>

namespace qh {

// Resolves address:port for listening and binds the acceptor there (address
// reuse on). The wildcard addresses "0.0.0.0" and "::" (and an empty address)
// listen on both families through one IPv6 socket that also takes IPv4
// clients; on a machine without IPv6 that falls back to IPv4 alone. Any other
// address listens on that address only. False, with the acceptor closed, when
// that cannot be done; why (when given) then holds the cause.
bool OpenListeningSocket(asio::ip::tcp::acceptor& acceptor, const std::string& address,
                         const std::string& port, asio::error_code* why = nullptr);

// A client address as the server shows and compares it everywhere (logs,
// address rules, connection shares): IPv4 in dotted form, also when it arrived
// as an IPv4-mapped IPv6 address, and IPv6 in its usual compressed form
// without a zone ("%eth0").
std::string ClientAddressText(const asio::ip::address& address);

// The same address as a value: mapped IPv4 unwrapped, the zone dropped.
asio::ip::address ClientAddress(const asio::ip::address& address);

}  // namespace qh
