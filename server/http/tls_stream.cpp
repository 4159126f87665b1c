#include "server/http/tls_stream.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace qh {

namespace {

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the
// peer has gone; this one sends with MSG_NOSIGNAL, so that a client that
// leaves costs its connection and nothing else.
int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int SocketWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  ssize_t n;
  do {
    n = ::send(SocketOf(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

int SocketRead(BIO* bio, char* into, int size) {
  BIO_clear_retry_flags(bio);
  ssize_t n;
  do {
    n = ::recv(SocketOf(bio), into, static_cast<std::size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
  return static_cast<int>(n);
}

// Nothing is buffered here: a flush has nothing to do, other controls do not apply.
long SocketControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qh socket");
    if (m) {
      BIO_meth_set_write(m, SocketWrite);
      BIO_meth_set_read(m, SocketRead);
      BIO_meth_set_ctrl(m, SocketControl);
    }
    return m;
  }();
  return method;
}

}  // namespace

TlsStream::TlsStream(SSL_CTX* context, int fd) {
  BIO_METHOD* method = SocketMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) return;
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  BIO_set_init(bio, 1);
  ssl_ = SSL_new(context);
  if (!ssl_) {
    BIO_free(bio);
    return;
  }
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_accept_state(ssl_);
  // A write may end after any whole record, and be repeated from a buffer that
  // has moved; a read takes what the socket holds, not only one record's head.
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_set_read_ahead(ssl_, 1);
}

TlsStream::~TlsStream() {
  if (ssl_) SSL_free(ssl_);
}

// The error queue is per thread and other steps may have left entries in it,
// which SSL_get_error would take for this step's: each step starts it empty.
TlsStream::Result TlsStream::Handshake() {
  ERR_clear_error();
  return Outcome(SSL_do_handshake(ssl_));
}

TlsStream::Result TlsStream::Read(char* into, std::size_t room) {
  ERR_clear_error();
  std::size_t n = 0;
  const int ret = SSL_read_ex(ssl_, into, room, &n);
  if (ret == 1) return {Step::kDone, n};
  return Outcome(ret);
}

TlsStream::Result TlsStream::Write(const char* from, std::size_t size) {
  ERR_clear_error();
  std::size_t n = 0;
  const int ret = SSL_write_ex(ssl_, from, size, &n);
  if (ret == 1) return {Step::kDone, n};
  return Outcome(ret);
}

TlsStream::Result TlsStream::Shutdown() {
  ERR_clear_error();
  int ret = SSL_shutdown(ssl_);
  // 0: our close message went out; the second call waits for the peer's.
  if (ret == 0) {
    ERR_clear_error();
    ret = SSL_shutdown(ssl_);
  }
  if (ret == 1) return {Step::kDone};
  return Outcome(ret);
}

TlsStream::Result TlsStream::Outcome(int ret) {
  if (ret == 1) return {Step::kDone};
  const int error = SSL_get_error(ssl_, ret);
  ERR_clear_error();
  switch (error) {
    case SSL_ERROR_WANT_READ:
      return {Step::kWantRead};
    case SSL_ERROR_WANT_WRITE:
      return {Step::kWantWrite};
    case SSL_ERROR_ZERO_RETURN:
      return {Step::kEnded};
    default:
      return {Step::kFailed};
  }
}

}  // namespace qh
