#include "server/http/listener.h"

#include <cerrno>
#include <vector>

#include "common/access/sign_in_guard.h"
#include "server/http/listen_socket.h"
#include "server/http/reactor_records.h"
#include "server/http/session.h"

namespace qh {

std::string PeerAddressText(const asio::ip::tcp::endpoint& peer) {
  return ClientAddressText(peer.address());
}

HttpListener::HttpListener(asio::io_context& io, HttpHandler& handler, HttpLimits limits)
    : handler_(handler),
      limits_(limits),
      port_(io, [](HttpSession& session, ListeningPort<HttpSession>::Clock::time_point now) {
        session.CloseIfStale(now);
      }) {}

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Listen(const std::string& address, const std::string& port) {
  if (!port_.Open(address, port)) return false;
  ReserveReactorRecords(port_.acceptor().get_executor(), limits_.max_connections);
  Accept();
  return true;
}

void HttpListener::Stop() { port_.Stop(); }

std::shared_ptr<HttpSession> HttpListener::LongestWaiting(const std::string* group) const {
  std::shared_ptr<HttpSession> oldest;
  for (const auto& [raw, weak] : port_.sessions()) {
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
  for (const auto& [raw, weak] : port_.sessions())
    if (auto s = weak.lock(); s && AddressGroup(s->peer_address()) == group) ++from_address;
  const bool address_full = from_address >= limits_.max_per_address;
  if (!address_full && port_.sessions().size() < limits_.max_connections) return true;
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

// The listening socket's readiness is waited for, then one connection is
// taken with accept4 (AcceptConnection) before the next wait: the wait
// looks at the socket afresh, so a connection still waiting is seen at once,
// and no accept is made that finds none.
void HttpListener::Accept() {
  port_.acceptor().async_wait(asio::socket_base::wait_read, [this](const asio::error_code& ec) {
    if (ec == asio::error::operation_aborted || !port_.Listening()) return;
    if (ec) {
      port_.RetrySoon([this] { Accept(); });
      return;
    }
    TakeConnection();
  });
}

void HttpListener::TakeConnection() {
  asio::error_code ec;
  std::optional<AcceptedConnection> connection = AcceptConnection(port_.acceptor(), ec);
  if (ec == asio::error::would_block) {
    Accept();
    return;
  }
  if (ec) {
    // Out of descriptors: the connections that have waited longest for a
    // complete request give theirs up, one for the next accept and one for
    // the file it will likely ask for.
    if (OutOfDescriptors(ec) && FreeDescriptors(2)) {
      TakeConnection();
      return;
    }
    // Nothing to give up, or another passing fault: try again shortly
    // instead of spinning on the same error.
    port_.RetrySoon([this] { Accept(); });
    return;
  }
  std::string address = PeerAddressText(connection->peer);
  if (MakeRoomFor(address)) {
    auto session = std::make_shared<HttpSession>(std::move(connection->socket), this, tls_);
    port_.Add(session);
    session->Start(std::move(address));
  }
  Accept();
}

}  // namespace qh
