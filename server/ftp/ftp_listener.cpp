/*
 * Accepts FTP control connections in an accept loop and checks each new client against the total
 * cap and its address group's share. A client that fits gets a session, and every session uses the
 * same shared passive-port pool. When a limit is reached, MakeRoom evicts the oldest session that
 * has not signed in, taken from the client's own group if that group is full. If nothing can be
 * evicted, the client gets a 421.
 */
#include "server/ftp/ftp_listener.h"

#include <vector>

#include "common/access/sign_in_guard.h"
#include "server/ftp/data_address.h"
#include "server/ftp/ftp_session.h"
#include "server/http/listen_socket.h"

namespace qh::ftp {

FtpListener::FtpListener(asio::io_context& io, FtpSite& site)
    : io_(io),
      site_(site),
      port_(io, [](FtpSession& session, ListeningPort<FtpSession>::Clock::time_point now) {
        // Given to port_ as the per-session check; each session decides from the time passed in
        // whether it is overdue.
        session.CloseIfOverdue(now);
      }) {}

FtpListener::~FtpListener() { Stop(); }

bool FtpListener::Listen() {
  const FtpSettings settings = site_.Settings();
  if (!port_.Open(settings.bind_address, settings.bind_port)) return false;
  Accept();
  return true;
}

void FtpListener::Stop() { port_.Stop(); }

std::size_t FtpListener::ConnectionsFrom(const asio::ip::address& address) const {
  // An IPv6 client's share is its /64 network's, as for HTTP.
  const std::string group = AddressGroup(ClientAddressText(address));
  std::size_t count = 0;
  for (auto& [raw, weak] : port_.sessions())
    if (auto s = weak.lock(); s && AddressGroup(s->peer_address()) == group) ++count;
  return count;
}

std::shared_ptr<FtpSession> FtpListener::LongestUnsigned(const std::string* group) const {
  std::shared_ptr<FtpSession> oldest;
  for (auto& [raw, weak] : port_.sessions()) {
    auto s = weak.lock();
    if (!s || s->signed_in() || (group && AddressGroup(s->peer_address()) != *group)) continue;
    if (!oldest || s->unsigned_since() < oldest->unsigned_since()) oldest = std::move(s);
  }
  return oldest;
}

bool FtpListener::MakeRoom(const asio::ip::address& address, const FtpSettings& settings) {
  const std::string group = AddressGroup(ClientAddressText(address));
  // Each turn closes one connection; a lowered limit may need several.
  for (std::size_t turns = port_.sessions().size() + 1; turns > 0; --turns) {
    // With max_per_address 2 and two connections already from the group, the new one would be the
    // third, so one of the group's own sessions must go.
    const bool share_used = ConnectionsFrom(address) >= settings.max_per_address;
    if (!share_used && port_.sessions().size() < settings.max_connections) return true;
    // An address over its share gives up one of its own, so a crowd from one
    // address never pushes out the others.
    std::shared_ptr<FtpSession> victim = LongestUnsigned(share_used ? &group : nullptr);
    if (!victim) return false;
    victim->Evict();
  }
  return false;
}

void FtpListener::Accept() {
  port_.acceptor().async_accept(accept_peer_, [this](const asio::error_code& ec,
                                                     asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !port_.Listening()) return;
    if (ec) {
      // Out of descriptors or a similar passing fault: try again shortly.
      port_.RetrySoon([this] { Accept(); });
      return;
    }
    FtpSettings settings = site_.Settings();
    // Settings are read for each connection, so a changed limit applies from the next client on.
    if (!MakeRoom(accept_peer_.address(), settings)) {
      static const char kFull[] = "421 Too many connections, try again later.\r\n";
      asio::error_code ignored;
      // The refusal is written non-blocking, so a client that does not read cannot stall the
      // accept loop; a short write is not retried.
      socket.non_blocking(true, ignored);
      socket.write_some(asio::buffer(kFull, sizeof kFull - 1), ignored);
      socket.close(ignored);
    } else {
      auto session = std::make_shared<FtpSession>(io_, std::move(socket), site_, std::move(settings), this,
                                                  passive_ports_);
      port_.Add(session);
      session->Start(accept_peer_.address());
    }
    // accept_peer_ is reused by the next accept, so the session has already taken its address
    // above.
    Accept();
  });
}

}  // namespace qh::ftp
