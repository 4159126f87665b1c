/*
 * Manages one data connection. It either listens on a passive port and accepts only the control
 * peer's host, or connects out from a chosen local address to a stored target when Open runs. The
 * outcome reaches one pending callback, done_, which is emptied before it runs. A once-a-second
 * timer closes the channel when no Touch came within the timeout, and closed_ turns every late
 * handler into a no-op.
 */
#include "server/ftp/data_channel.h"

#include "server/ftp/data_address.h"

namespace qh::ftp {

DataChannel::DataChannel(asio::io_context& io, asio::ip::address peer, std::chrono::seconds timeout)
    : io_(io), peer_(peer), timeout_(timeout), acceptor_(io), socket_(io), watch_(io) {
  Touch();
}

DataChannel::~DataChannel() { Close(); }

unsigned short DataChannel::Listen(const asio::ip::address& local, unsigned short min,
                                   unsigned short max, PassivePorts& ports) {
  // A 0 from Take means no listener was opened; then no watch and no accept starts.
  const unsigned short port =
      ports.Take(min, max, [&](unsigned short candidate) { return ListenOn(local, candidate); });
  if (port != 0) {
    Touch();
    Watch();
    Accept();
  }
  return port;
}

unsigned short DataChannel::ListenOn(const asio::ip::address& local, unsigned short port) {
  asio::error_code ec;
  asio::ip::tcp::endpoint endpoint(local, port);
  acceptor_.open(endpoint.protocol(), ec);
  // Lets the port listen again while its last connection waits out TIME_WAIT;
  // a port another socket listens on is still refused.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(1, ec);
  const unsigned short bound = ec ? 0 : acceptor_.local_endpoint(ec).port();
  if (ec || bound == 0) {
    // Closing on failure leaves the acceptor unopened, so the next candidate port can open it
    // again.
    acceptor_.close(ec);
    return 0;
  }
  return bound;
}

void DataChannel::Accept() {
  acceptor_.async_accept(socket_, accepted_peer_,
                         [self = shared_from_this()](const asio::error_code& ec) {
                           if (self->closed_) return;
                           if (ec) {
                             self->Connected(false);
                             return;
                           }
                           // A connection from another host is closed and the same acceptor waits
                           // again, so a stranger cannot take the transfer.
                           if (!SameHost(self->accepted_peer_.address(), self->peer_)) {
                             asio::error_code ignored;
                             self->socket_.close(ignored);
                             self->Accept();
                             return;
                           }
                           asio::error_code ignored;
                           self->acceptor_.close(ignored);
                           self->Connected(true);
                         });
}

void DataChannel::Target(const asio::ip::tcp::endpoint& target, const asio::ip::address& local) {
  active_ = true;
  target_ = target;
  local_ = local;
}

void DataChannel::Open(std::function<void(bool)> done) {
  done_ = std::move(done);
  Touch();
  Watch();
  if (connected_ || closed_) {
    // The result is posted rather than delivered by a direct call, so done never runs inside Open,
    // even when the accept has already finished.
    asio::post(io_, [self = shared_from_this()] { self->Connected(self->connected_); });
    return;
  }
  if (!active_) return;  // the accept under way calls Connected
  asio::error_code ec;
  socket_.open(target_.protocol(), ec);
  // From the address the client reached us on, so a host with several
  // addresses answers from the one the client trusts.
  if (!ec) socket_.bind(asio::ip::tcp::endpoint(local_, 0), ec);
  if (ec) {
    asio::post(io_, [self = shared_from_this()] { self->Connected(false); });
    return;
  }
  socket_.async_connect(target_, [self = shared_from_this()](const asio::error_code& e) {
    if (!self->closed_) self->Connected(!e);
  });
}

void DataChannel::Connected(bool ok) {
  connected_ = ok;
  if (!ok) Close();
  Touch();
  // done_ is emptied before the call, so the callback runs once and may start a new Open without
  // its own done being cleared afterwards.
  if (auto done = std::exchange(done_, nullptr)) done(ok);
}

void DataChannel::Watch() {
  watch_.expires_after(std::chrono::seconds(1));
  watch_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
    // The timer holds a weak pointer, so a pending timer does not keep a released channel alive.
    auto self = weak.lock();
    if (ec || !self || self->closed_) return;
    // With a 30-second timeout and a last Touch at time t, the channel closes on the first tick
    // after t + 30 s.
    if (std::chrono::steady_clock::now() - self->last_progress_ > self->timeout_) {
      self->Close();
      if (auto done = std::exchange(self->done_, nullptr)) done(false);
      return;
    }
    self->Watch();
  });
}

void DataChannel::Close() {
  closed_ = true;
  connected_ = false;
  asio::error_code ec;
  acceptor_.close(ec);
  socket_.close(ec);
  watch_.cancel();
}

}  // namespace qh::ftp
