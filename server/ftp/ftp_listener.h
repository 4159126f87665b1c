// The FTP listener: accepts control connections and holds them to their limits.
//
// Security: a cap on all connections and a share per client address, so one
// host cannot take every slot; a sweep each second closes control connections
// that stay silent past the idle time. Over the cap, the client is told so and
// closed before any command is read.
#pragma once

#include <asio.hpp>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/ftp/ftp_site.h"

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
  unsigned short BoundPort() const { return bound_port_; }
  bool Listening() const { return acceptor_.is_open(); }
  // Why the last Listen failed.
  const asio::error_code& ListenError() const { return listen_error_; }
  // Called by a session that ends.
  void Forget(FtpSession* session) { sessions_.erase(session); }

 private:
  void Accept();
  void ScheduleSweep();
  std::size_t ConnectionsFrom(const asio::ip::address& address) const;

  asio::io_context& io_;
  FtpSite& site_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::endpoint accept_peer_;
  asio::steady_timer sweep_timer_;
  asio::steady_timer retry_timer_;
  unsigned short bound_port_ = 0;
  asio::error_code listen_error_;
  std::unordered_map<FtpSession*, std::weak_ptr<FtpSession>> sessions_;
};

}  // namespace qh::ftp
