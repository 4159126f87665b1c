// What the HTTP and FTP listeners share: the listening socket, the open
// connections, the sweep that closes the stale ones, and the pause before
// another accept after a failed one.
//
// The sweep runs once a second only while connections are open: an idle
// server has no timer of its own here. When the last connection has gone, the
// heap's free pages go back to the system (ReturnFreeMemory): a burst of
// connections otherwise leaves its peak behind for good.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/http/connection_presence.h"
#include "server/http/listen_socket.h"
#include "server/http/free_memory.h"

namespace qh {

template <class Session>
class ListeningPort {
 public:
  using Clock = std::chrono::steady_clock;
  // Called for each open connection at each sweep.
  using Sweep = std::function<void(Session&, Clock::time_point now)>;

  ListeningPort(asio::io_context& io, Sweep sweep)
      : acceptor_(io), sweep_timer_(io), retry_timer_(io), sweep_(std::move(sweep)) {}
  ~ListeningPort() { Stop(); }

  // Stops whatever ran and listens anew; false (logged by the caller through
  // error()) when the address cannot be bound.
  bool Open(const std::string& address, const std::string& port) {
    Stop();
    error_.clear();
    if (!OpenListeningSocket(acceptor_, address, port, &error_)) return false;
    asio::error_code ec;
    bound_port_ = acceptor_.local_endpoint(ec).port();
    return true;
  }

  // Stops accepting and closes every connection.
  void Stop() {
    asio::error_code ec;
    acceptor_.close(ec);
    sweep_timer_.cancel();
    retry_timer_.cancel();
    sweeping_ = false;
    Gone();
    std::vector<std::shared_ptr<Session>> live = Live();
    sessions_.clear();
    for (auto& s : live) {
      s->Detach();
      s->Close();
    }
  }

  asio::ip::tcp::acceptor& acceptor() { return acceptor_; }
  bool Listening() const { return acceptor_.is_open(); }
  unsigned short BoundPort() const { return bound_port_; }
  const asio::error_code& error() const { return error_; }

  const std::unordered_map<Session*, std::weak_ptr<Session>>& sessions() const {
    return sessions_;
  }
  std::vector<std::shared_ptr<Session>> Live() const {
    std::vector<std::shared_ptr<Session>> live;
    live.reserve(sessions_.size());
    for (const auto& [raw, weak] : sessions_)
      if (auto s = weak.lock()) live.push_back(std::move(s));
    return live;
  }

  void Add(const std::shared_ptr<Session>& session) {
    sessions_.emplace(session.get(), session);
    if (!present_) {
      present_ = true;
      if (connection_presence.first_opened) connection_presence.first_opened();
    }
    if (!sweeping_) ScheduleSweep();
  }
  void Forget(Session* session) { sessions_.erase(session); }

  // After a failed accept: accept is called again in a moment, not at once,
  // so that a lasting fault does not spin.
  void RetrySoon(std::function<void()> accept) {
    retry_timer_.expires_after(std::chrono::milliseconds(100));
    retry_timer_.async_wait([this, accept = std::move(accept)](const asio::error_code& e) {
      if (!e && acceptor_.is_open()) accept();
    });
  }

 private:
  void ScheduleSweep() {
    sweeping_ = true;
    sweep_timer_.expires_after(std::chrono::seconds(1));
    sweep_timer_.async_wait([this](const asio::error_code& ec) {
      if (ec || !acceptor_.is_open()) return;
      const auto now = Clock::now();
      for (auto& s : Live()) sweep_(*s, now);
      if (!sessions_.empty()) {
        ScheduleSweep();
        return;
      }
      sweeping_ = false;
      Gone();
      ReturnFreeMemory();
    });
  }

  void Gone() {
    if (!present_) return;
    present_ = false;
    if (connection_presence.all_gone) connection_presence.all_gone();
  }

  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer sweep_timer_;
  asio::steady_timer retry_timer_;
  Sweep sweep_;
  bool sweeping_ = false;
  bool present_ = false;  // connection_presence told of a first connection, not yet of none
  unsigned short bound_port_ = 0;
  asio::error_code error_;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions_;
};

}  // namespace qh
