// One data connection of a control connection: passive (we listen, PASV and
// EPSV) or active (we connect, PORT and EPRT), opened for one transfer.
//
// Security:
// - A passive listener accepts only connections from the control connection's
//   peer; any other host that races for the port is dropped and the listener
//   keeps waiting, so a stranger can neither steal nor spoil a transfer.
// - Passive ports come from the configured range, in turn (PassivePorts).
//   They are bound with SO_REUSEADDR: the connection a port served last is
//   closed by us and waits out TIME_WAIT on that port, which would otherwise
//   keep the port from listening again for a minute and run a small range dry.
// - Opening and every transfer are watched: a connection that does not open,
//   or moves no byte, within the data timeout is closed, so a silent client
//   holds no socket for ever.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "server/ftp/passive_ports.h"

namespace qh::ftp {

class DataChannel : public std::enable_shared_from_this<DataChannel> {
 public:
  DataChannel(asio::io_context& io, asio::ip::address peer, std::chrono::seconds timeout);
  ~DataChannel();

  // Passive: listens on local at a port of [min, max] (0 and 0: any) that
  // ports hands out. The bound port, or 0 when none was free.
  unsigned short Listen(const asio::ip::address& local, unsigned short min, unsigned short max,
                        PassivePorts& ports);
  // Active: the connection is made from local to target when a transfer opens it.
  void Target(const asio::ip::tcp::endpoint& target, const asio::ip::address& local);
  // Opens the connection, or waits for the client's; done(true) once connected.
  // done runs exactly once, never from inside Open.
  void Open(std::function<void(bool)> done);
  // Marks progress of a transfer (resets the stall watch).
  void Touch() { last_progress_ = std::chrono::steady_clock::now(); }
  // Closes sockets and timers; a waiting Open gets false.
  void Close();

  asio::ip::tcp::socket& socket() { return socket_; }

 private:
  // Opens the passive listener on one port; the bound port, or 0.
  unsigned short ListenOn(const asio::ip::address& local, unsigned short port);
  void Accept();
  void Connected(bool ok);
  void Watch();

  asio::io_context& io_;
  asio::ip::address peer_;          // the only address a passive connection may come from
  std::chrono::seconds timeout_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::socket socket_;
  asio::ip::tcp::endpoint accepted_peer_;
  asio::ip::tcp::endpoint target_;  // active mode only
  asio::ip::address local_;
  asio::steady_timer watch_;
  std::function<void(bool)> done_;  // a pending Open
  bool active_ = false;
  bool connected_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point last_progress_;
};

}  // namespace qh::ftp
