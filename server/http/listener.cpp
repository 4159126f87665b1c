#include "server/http/listener.h"

#include <cerrno>
#include <vector>

#include "common/access/sign_in_guard.h"
#include "server/http/listen_socket.h"
#include "server/http/session.h"

namespace qh {

std::string PeerAddressText(const asio::ip::tcp::endpoint& peer) {
  return ClientAddressText(peer.address());
}

HttpListener::HttpListener(asio::io_context& io, HttpHandler& handler, HttpLimits limits)
    : io_(io),
      handler_(handler),
      acceptor_(io),
      sweep_timer_(io),
      retry_timer_(io),
      limits_(limits) {}

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Listen(const std::string& address, const std::string& port) {
  Stop();
  listen_error_.clear();
  if (!OpenListeningSocket(acceptor_, address, port, &listen_error_)) return false;
  asio::error_code ec;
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

std::shared_ptr<HttpSession> HttpListener::LongestWaiting(const std::string* group) const {
  std::shared_ptr<HttpSession> oldest;
  for (const auto& [raw, weak] : sessions_) {
    auto s = weak.lock();
    if (!s || !s->WaitsForRequest()) continue;
    if (group && AddressGroup(s->peer_address()) != *group) continue;
    if (!oldest || s->waiting_since() < oldest->waiting_since()) oldest = std::move(s);
  }
  return oldest;
}

namespace {

bool OutOfDescriptors(const asio::error_code& ec) {
  return ec == asio::error::no_descriptors || ec.value() == ENFILE;
}

}  // namespace

bool HttpListener::MakeRoomFor(const std::string& address) {
  // An IPv6 client's share is its /64 network's: one home line holds all of it.
  const std::string group = AddressGroup(address);
  std::size_t from_address = 0;
  for (const auto& [raw, weak] : sessions_)
    if (auto s = weak.lock(); s && AddressGroup(s->peer_address()) == group) ++from_address;
  const bool address_full = from_address >= limits_.max_per_address;
  if (!address_full && sessions_.size() < limits_.max_connections) return true;
  auto victim = LongestWaiting(address_full ? &group : nullptr);
  if (!victim) return false;
  victim->Close();
  return true;
}

bool HttpListener::FreeDescriptors(int count) {
  bool freed = false;
  for (int i = 0; i < count; ++i) {
    auto victim = LongestWaiting(nullptr);
    if (!victim) break;
    victim->Close();
    freed = true;
  }
  return freed;
}

void HttpListener::Accept() {
  // The accept reports the peer's address itself, sparing each session a getpeername.
  acceptor_.async_accept(accept_peer_, [this](const asio::error_code& ec,
                                              asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors: the connections that have waited longest for a
      // complete request give theirs up, one for the next accept and one for
      // the file it will likely ask for.
      if (OutOfDescriptors(ec) && FreeDescriptors(2)) {
        Accept();
        return;
      }
      // Nothing to give up, or another passing fault: try again shortly
      // instead of spinning on the same error.
      retry_timer_.expires_after(std::chrono::milliseconds(100));
      retry_timer_.async_wait([this](const asio::error_code& e) {
        if (!e && acceptor_.is_open()) Accept();
      });
      return;
    }
    std::string address = PeerAddressText(accept_peer_);
    if (!MakeRoomFor(address)) {
      asio::error_code ignored;
      socket.close(ignored);
    } else {
      auto session = std::make_shared<HttpSession>(std::move(socket), this, tls_);
      sessions_.emplace(session.get(), session);
      session->Start(std::move(address));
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
    for (auto& s : live) s->CloseIfStale(now);
    ScheduleSweep();
  });
}

}  // namespace qh
