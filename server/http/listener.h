// The HTTP listener: accepts connections and owns their bounds and timeouts.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/http/handler.h"
#include "server/http/listening_port.h"
#include "server/http/tls_context.h"

namespace qh {

class HttpSession;

// Bounds that keep a malformed, slow or hostile client from hurting the others.
struct HttpLimits {
  std::size_t max_line = 8192;           // request line or one header line
  std::size_t max_header_bytes = 65536;  // all header lines of a request
  std::size_t max_header_lines = 100;
  std::uint64_t max_body = 64u << 20;  // any body, whatever the route allows (413 beyond)
  int header_seconds = 10;  // request line and headers as a whole, from their first byte
  int idle_seconds = 30;    // a connection that makes no progress this long is closed
  // After its first header_seconds a body must have averaged this many bytes
  // a second, or its connection is closed.
  std::uint64_t min_body_rate = 1024;
  std::size_t max_connections = 1000;
  std::size_t max_per_address = 64;  // one client address's share of the connections
};

class HttpListener {
 public:
  HttpListener(asio::io_context& io, HttpHandler& handler, HttpLimits limits);
  ~HttpListener();

  // Starts listening; false (and not listening) when the address cannot be bound.
  bool Listen(const std::string& address, const std::string& port);
  // Why the last Listen failed (cleared by the next one).
  const asio::error_code& ListenError() const { return port_.error(); }
  // Stops accepting and closes every connection.
  void Stop();
  bool Listening() const { return port_.Listening(); }
  // The port actually bound (a port of 0 picks a free one).
  unsigned short BoundPort() const { return port_.BoundPort(); }
  std::size_t ConnectionCount() const { return port_.sessions().size(); }

  // With a context, new connections speak TLS with it; connections already
  // open keep the one they started with. Null: plain HTTP.
  void SetTls(TlsContext context) { tls_ = std::move(context); }
  const TlsContext& tls() const { return tls_; }
  // When not 0, plain requests from other machines are answered with a move
  // to the same address over HTTPS on this port.
  void SetHttpsRedirect(unsigned short port) { https_redirect_port_ = port; }
  unsigned short https_redirect_port() const { return https_redirect_port_; }

  HttpHandler& handler() { return handler_; }
  const HttpLimits& limits() const { return limits_; }
  // Called by a session that ends.
  void Forget(HttpSession* session) { port_.Forget(session); }

 private:
  // Waits for a connection to take.
  void Accept();
  void TakeConnection();
  // Makes room for a new connection from address: when the address (an IPv6
  // one with its /64 network) has used its share, or all connections are
  // taken, the connection that has waited longest for a complete request
  // goes. False when every one is busy.
  bool MakeRoomFor(const std::string& address);
  // Closes up to count of the connections that have waited longest; false
  // when none was waiting.
  bool FreeDescriptors(int count);
  // Of the sessions from one address group (AddressGroup), or of all.
  std::shared_ptr<HttpSession> LongestWaiting(const std::string* group) const;

  HttpHandler& handler_;
  HttpLimits limits_;
  TlsContext tls_;
  unsigned short https_redirect_port_ = 0;
  ListeningPort<HttpSession> port_;
};

// The address of a peer as ClientAddressText (server/http/listen_socket.h) shows it.
std::string PeerAddressText(const asio::ip::tcp::endpoint& peer);

}  // namespace qh
