#include "server/http/listener.h"

#include <vector>

#include "common/password.h"
#include "server/http/session.h"

namespace qh {

HttpListener::HttpListener(asio::io_context& io, HttpEvents events, HttpLimits limits)
    : io_(io),
      acceptor_(io),
      sweep_timer_(io),
      retry_timer_(io),
      events_(std::move(events)),
      limits_(limits) {}

HttpListener::~HttpListener() {
  Stop();
  checks_.join();
}

void HttpListener::CheckPasswordAside(std::string stored, std::string given,
                                      std::function<void()> done) {
  asio::post(checks_, [&io = io_, stored = std::move(stored), given = std::move(given),
                       done = std::move(done)]() mutable {
    const bool right = CheckPasswordHash(stored, given);
    asio::post(io, [stored = std::move(stored), given = std::move(given), right,
                    done = std::move(done)] {
      RememberPasswordCheck(stored, given, right);
      done();
    });
  });
}

bool HttpListener::Listen(const std::string& address, const std::string& port) {
  Stop();
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(io_);
  auto results = resolver.resolve(address, port, asio::ip::tcp::resolver::passive, ec);
  if (ec || results.empty()) return false;
  asio::ip::tcp::endpoint endpoint = *results.begin();
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    acceptor_.close(ec);
    return false;
  }
  bound_port_ = acceptor_.local_endpoint(ec).port();
  Accept();
  ScheduleSweep();
  return true;
}

void HttpListener::Stop() {
  asio::error_code ec;
  acceptor_.close(ec);
  sweep_timer_.cancel();
  retry_timer_.cancel();
  std::vector<std::shared_ptr<HttpSession>> live;
  for (auto& [raw, weak] : sessions_)
    if (auto s = weak.lock()) live.push_back(std::move(s));
  sessions_.clear();
  for (auto& s : live) {
    s->Detach();
    s->Close();
  }
}

void HttpListener::Accept() {
  // The accept reports the peer's address itself, sparing each session a getpeername.
  acceptor_.async_accept(accept_peer_, [this](const asio::error_code& ec,
                                              asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or a similar passing fault: try again shortly
      // instead of spinning on the same error.
      retry_timer_.expires_after(std::chrono::milliseconds(100));
      retry_timer_.async_wait([this](const asio::error_code& e) {
        if (!e && acceptor_.is_open()) Accept();
      });
      return;
    }
    if (sessions_.size() >= limits_.max_connections) {
      asio::error_code ignored;
      socket.close(ignored);
    } else {
      auto session = std::make_shared<HttpSession>(std::move(socket), this);
      sessions_.emplace(session.get(), session);
      session->Start(accept_peer_);
    }
    Accept();
  });
}

void HttpListener::ScheduleSweep() {
  sweep_timer_.expires_after(std::chrono::seconds(1));
  sweep_timer_.async_wait([this](const asio::error_code& ec) {
    if (ec || !acceptor_.is_open()) return;
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<HttpSession>> live;
    for (auto& [raw, weak] : sessions_)
      if (auto s = weak.lock()) live.push_back(std::move(s));
    for (auto& s : live) s->CloseIfIdle(now, std::chrono::seconds(limits_.idle_seconds));
    ScheduleSweep();
  });
}

}  // namespace qh
