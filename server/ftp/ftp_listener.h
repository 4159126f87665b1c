// The FTP listener: accepts control connections and holds them to their limits.
//
// Security: a cap on all connections and a share per client address, so one
// host cannot take every slot; a sweep each second closes control connections
// that stay silent past the idle time or do not sign in within the log-in
// time. When a limit is reached, the connection that has waited longest
// without signing in makes room for the new one (of the new client's own
// address when that address has used its share); when every connection in the
// way has signed in, the new client is told so and closed before any command
// is read.
#pragma once

#include <asio.hpp>
#include <memory>
#include <string>

#include "server/ftp/ftp_site.h"
#include "server/ftp/passive_ports.h"
#include "server/http/listening_port.h"

namespace qh::ftp {

class FtpSession;

class FtpListener {
 public:
  FtpListener(asio::io_context& io, FtpSite& site);
  ~FtpListener();

  // Starts listening on the site's address and port; false when that cannot be bound.
  bool Listen();
  // Stops accepting and closes every connection.
  void Stop();
  unsigned short BoundPort() const { return port_.BoundPort(); }
  bool Listening() const { return port_.Listening(); }
  // Why the last Listen failed.
  const asio::error_code& ListenError() const { return port_.error(); }
  // Called by a session that ends.
  void Forget(FtpSession* session) { port_.Forget(session); }

 private:
  void Accept();
  std::size_t ConnectionsFrom(const asio::ip::address& address) const;
  // Closes connections that have not signed in until one from address fits
  // the limits; false when it cannot.
  bool MakeRoom(const asio::ip::address& address, const FtpSettings& settings);
  // The connection that has waited longest without signing in, of the address
  // group when one is given; null when there is none.
  std::shared_ptr<FtpSession> LongestUnsigned(const std::string* group) const;

  asio::io_context& io_;
  FtpSite& site_;
  asio::ip::tcp::endpoint accept_peer_;
  std::shared_ptr<PassivePorts> passive_ports_ = std::make_shared<PassivePorts>();
  ListeningPort<FtpSession> port_;
};

}  // namespace qh::ftp
