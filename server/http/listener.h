// The HTTP listener: accepts connections and owns their bounds and timeouts.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/http/request.h"

namespace qh {

class HttpSession;

// Bounds that keep a malformed or hostile client from hurting the others.
struct HttpLimits {
  std::size_t max_line = 8192;          // request line or one header line
  std::size_t max_header_bytes = 65536;  // all header lines of a request
  std::size_t max_header_lines = 100;
  std::uint64_t max_body = 64u << 20;  // a POST body (413 beyond)
  int idle_seconds = 30;               // a connection silent this long is closed
  std::size_t max_connections = 1000;  // further connections are closed at once
};

// What the server object does with requests.
struct HttpEvents {
  std::function<void(THttpConnection&, THttpGetFlag&)> get;  // GET and HEAD (the dispatcher)
  std::function<void(THttpConnection&)> posted;              // a whole POST body arrived
  // The stored password hash that the request's credentials must be checked
  // against before it is handled, when that result is not known yet; else empty.
  std::function<std::string(const THttpConnection&)> password_to_check;
};

class HttpListener {
 public:
  HttpListener(asio::io_context& io, HttpEvents events, HttpLimits limits);
  ~HttpListener();

  // Starts listening; false (and not listening) when the address cannot be bound.
  bool Listen(const std::string& address, const std::string& port);
  // Stops accepting and closes every connection.
  void Stop();
  bool Listening() const { return acceptor_.is_open(); }
  // The port actually bound (a port of 0 picks a free one).
  unsigned short BoundPort() const { return bound_port_; }
  std::size_t ConnectionCount() const { return sessions_.size(); }

  std::string site_root;    // copied into each request as DocDir
  std::string default_doc;  // copied into each request as DefaultDoc

  const HttpEvents& events() const { return events_; }
  const HttpLimits& limits() const { return limits_; }
  // Checks a password against its hash on the checking thread, remembers the
  // result on this thread, then calls done here. The slow hash never holds up
  // the other clients.
  void CheckPasswordAside(std::string stored, std::string given, std::function<void()> done);
  // Called by a session that ends.
  void Forget(HttpSession* session) { sessions_.erase(session); }

 private:
  void Accept();
  void ScheduleSweep();

  asio::io_context& io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::endpoint accept_peer_;  // filled in by each accept
  asio::steady_timer sweep_timer_;
  asio::steady_timer retry_timer_;
  HttpEvents events_;
  HttpLimits limits_;
  unsigned short bound_port_ = 0;
  std::unordered_map<HttpSession*, std::weak_ptr<HttpSession>> sessions_;
  asio::thread_pool checks_{1};  // the password checks; joined before the rest goes
};

}  // namespace qh
