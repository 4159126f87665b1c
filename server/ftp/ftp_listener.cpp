#include "server/ftp/ftp_listener.h"

#include <vector>

#include "common/access/sign_in_guard.h"
#include "server/ftp/data_address.h"
#include "server/ftp/ftp_session.h"
#include "server/http/listen_socket.h"

namespace qh::ftp {

FtpListener::FtpListener(asio::io_context& io, FtpSite& site)
    : io_(io), site_(site), acceptor_(io), sweep_timer_(io), retry_timer_(io) {}

FtpListener::~FtpListener() { Stop(); }

bool FtpListener::Listen() {
  Stop();
  const FtpSettings settings = site_.Settings();
  listen_error_.clear();
  if (!OpenListeningSocket(acceptor_, settings.bind_address, settings.bind_port, &listen_error_)) return false;
  asio::error_code ec;
  bound_port_ = acceptor_.local_endpoint(ec).port();
  Accept();
  ScheduleSweep();
  return true;
}

void FtpListener::Stop() {
  asio::error_code ec;
  acceptor_.close(ec);
  sweep_timer_.cancel();
  retry_timer_.cancel();
  std::vector<std::shared_ptr<FtpSession>> live;
  for (auto& [raw, weak] : sessions_)
    if (auto s = weak.lock()) live.push_back(std::move(s));
  sessions_.clear();
  for (auto& s : live) {
    s->Detach();
    s->Close();
  }
}

std::size_t FtpListener::ConnectionsFrom(const asio::ip::address& address) const {
  // An IPv6 client's share is its /64 network's, as for HTTP.
  const std::string group = AddressGroup(ClientAddressText(address));
  std::size_t count = 0;
  for (auto& [raw, weak] : sessions_)
    if (auto s = weak.lock(); s && AddressGroup(s->peer_address()) == group) ++count;
  return count;
}

std::shared_ptr<FtpSession> FtpListener::LongestUnsigned(const std::string* group) const {
  std::shared_ptr<FtpSession> oldest;
  for (auto& [raw, weak] : sessions_) {
    auto s = weak.lock();
    if (!s || s->signed_in() || (group && AddressGroup(s->peer_address()) != *group)) continue;
    if (!oldest || s->unsigned_since() < oldest->unsigned_since()) oldest = std::move(s);
  }
  return oldest;
}

bool FtpListener::MakeRoom(const asio::ip::address& address, const FtpSettings& settings) {
  const std::string group = AddressGroup(ClientAddressText(address));
  // Each turn closes one connection; a lowered limit may need several.
  for (std::size_t turns = sessions_.size() + 1; turns > 0; --turns) {
    const bool share_used = ConnectionsFrom(address) >= settings.max_per_address;
    if (!share_used && sessions_.size() < settings.max_connections) return true;
    // An address over its share gives up one of its own, so a crowd from one
    // address never pushes out the others.
    std::shared_ptr<FtpSession> victim = LongestUnsigned(share_used ? &group : nullptr);
    if (!victim) return false;
    victim->Evict();
  }
  return false;
}

void FtpListener::Accept() {
  acceptor_.async_accept(accept_peer_, [this](const asio::error_code& ec,
                                              asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or a similar passing fault: try again shortly.
      retry_timer_.expires_after(std::chrono::milliseconds(100));
      retry_timer_.async_wait([this](const asio::error_code& e) {
        if (!e && acceptor_.is_open()) Accept();
      });
      return;
    }
    FtpSettings settings = site_.Settings();
    if (!MakeRoom(accept_peer_.address(), settings)) {
      static const char kFull[] = "421 Too many connections, try again later.\r\n";
      asio::error_code ignored;
      socket.non_blocking(true, ignored);
      socket.write_some(asio::buffer(kFull, sizeof kFull - 1), ignored);
      socket.close(ignored);
    } else {
      auto session = std::make_shared<FtpSession>(io_, std::move(socket), site_, std::move(settings), this,
                                                  passive_ports_);
      sessions_.emplace(session.get(), session);
      session->Start(accept_peer_.address());
    }
    Accept();
  });
}

void FtpListener::ScheduleSweep() {
  sweep_timer_.expires_after(std::chrono::seconds(1));
  sweep_timer_.async_wait([this](const asio::error_code& ec) {
    if (ec || !acceptor_.is_open()) return;
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<FtpSession>> live;
    for (auto& [raw, weak] : sessions_)
      if (auto s = weak.lock()) live.push_back(std::move(s));
    for (auto& s : live) s->CloseIfOverdue(now);
    ScheduleSweep();
  });
}

}  // namespace qh::ftp
