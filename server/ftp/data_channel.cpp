#include "server/ftp/data_channel.h"

#include <random>

#include "server/ftp/data_address.h"

namespace qh::ftp {

DataChannel::DataChannel(asio::io_context& io, asio::ip::address peer, std::chrono::seconds timeout)
    : io_(io), peer_(peer), timeout_(timeout), acceptor_(io), socket_(io), watch_(io) {
  Touch();
}

DataChannel::~DataChannel() { Close(); }

unsigned short DataChannel::Listen(const asio::ip::address& local, unsigned short min,
                                   unsigned short max) {
  if (max < min) std::swap(min, max);
  const unsigned span = (min == 0 && max == 0) ? 1 : max - min + 1u;
  // Start at a random place of the range, so that ports are not handed out in
  // an order a stranger could predict.
  std::random_device random;
  const unsigned first = random() % span;
  for (unsigned i = 0; i < span; ++i) {
    const auto port = static_cast<unsigned short>(min == 0 && max == 0 ? 0 : min + (first + i) % span);
    asio::error_code ec;
    asio::ip::tcp::endpoint endpoint(local, port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(1, ec);
    if (!ec) {
      Touch();
      Watch();
      Accept();
      return acceptor_.local_endpoint(ec).port();
    }
    acceptor_.close(ec);
  }
  return 0;
}

void DataChannel::Accept() {
  acceptor_.async_accept(socket_, accepted_peer_,
                         [self = shared_from_this()](const asio::error_code& ec) {
                           if (self->closed_) return;
                           if (ec) {
                             self->Connected(false);
                             return;
                           }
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
  if (auto done = std::exchange(done_, nullptr)) done(ok);
}

void DataChannel::Watch() {
  watch_.expires_after(std::chrono::seconds(1));
  watch_.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
    auto self = weak.lock();
    if (ec || !self || self->closed_) return;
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
