// Opening a listening socket, taking its connections, and the text of a
// client's address, shared by the HTTP and FTP listeners.
#pragma once

#include <asio.hpp>
#include <optional>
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

// A connection taken from a listening socket, and its peer's address.
struct AcceptedConnection {
  asio::ip::tcp::socket socket;
  asio::ip::tcp::endpoint peer;
};

// Takes one connection waiting on acceptor (accept4: non-blocking and
// close-on-exec from the start) as a socket of the acceptor's executor.
// Asio is told that the socket is non-blocking already and that its
// descriptor has no copy, so it neither sets the mode again nor takes the
// descriptor out of the event loop by hand before it closes it (the close
// does that). Nothing, with ec set, when none waits (would_block) or the
// accept failed; a connection the peer aborted while it waited is skipped.
std::optional<AcceptedConnection> AcceptConnection(asio::ip::tcp::acceptor& acceptor, asio::error_code& ec);

// A client address as the server shows and compares it everywhere (logs,
// address rules, connection shares): IPv4 in dotted form, also when it arrived
// as an IPv4-mapped IPv6 address, and IPv6 in its usual compressed form
// without a zone ("%eth0").
std::string ClientAddressText(const asio::ip::address& address);

// The same address as a value: mapped IPv4 unwrapped, the zone dropped.
asio::ip::address ClientAddress(const asio::ip::address& address);

}  // namespace qh
