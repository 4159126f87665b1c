#include "server/http/tls_stream.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qh {

// The BIO under the SSL object. OpenSSL's own socket BIO writes with write(),
// which raises SIGPIPE when the peer has gone; this one sends with
// MSG_NOSIGNAL, so that a client that leaves costs its connection and nothing
// else. Reads take what the stream's input room holds.
struct TlsStreamBio {
  static TlsStream& Of(BIO* bio) { return *static_cast<TlsStream*>(BIO_get_data(bio)); }

  static int Write(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do {
      n = ::send(Of(bio).fd_, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
  }

  static int Read(BIO* bio, char* into, int size) {
    BIO_clear_retry_flags(bio);
    TlsStream& stream = Of(bio);
    const std::size_t n =
        std::min(static_cast<std::size_t>(size), stream.in_end_ - stream.in_begin_);
    if (n == 0) {
      BIO_set_retry_read(bio);
      return -1;
    }
    std::memcpy(into, stream.in_.get() + stream.in_begin_, n);
    stream.in_begin_ += n;
    return static_cast<int>(n);
  }

  // Nothing is buffered on the way out: a flush has nothing to do, other
  // controls do not apply.
  static long Control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

  static BIO_METHOD* Method() {
    static BIO_METHOD* const method = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qh tls socket");
      if (m) {
        BIO_meth_set_write(m, Write);
        BIO_meth_set_read(m, Read);
        BIO_meth_set_ctrl(m, Control);
      }
      return m;
    }();
    return method;
  }
};

TlsStream::TlsStream(SSL_CTX* context, int fd) : fd_(fd) {
  BIO_METHOD* method = TlsStreamBio::Method();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) return;
  BIO_set_data(bio, this);
  BIO_set_init(bio, 1);
  ssl_ = SSL_new(context);
  if (!ssl_) {
    BIO_free(bio);
    return;
  }
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_accept_state(ssl_);
  // A write may end after any whole record, and be repeated from a buffer that
  // has moved; a read takes all the input there is, not a record's head first.
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_set_read_ahead(ssl_, 1);
}

TlsStream::~TlsStream() {
  if (ssl_) SSL_free(ssl_);
}

char* TlsStream::InputRoom(std::size_t capacity, std::size_t* size) {
  const std::size_t held = in_end_ - in_begin_;
  // OpenSSL asks for more only once it has taken all it could, so little is
  // ever held here; a room that is full all the same grows.
  if (capacity < held + 1) capacity = held + capacity;
  if (capacity > in_capacity_) {
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (held) std::memcpy(larger.get(), in_.get() + in_begin_, held);
    in_ = std::move(larger);
    in_capacity_ = capacity;
  } else if (in_begin_ > 0 && held) {
    std::memmove(in_.get(), in_.get() + in_begin_, held);
  }
  in_begin_ = 0;
  in_end_ = held;
  *size = in_capacity_ - in_end_;
  return in_.get() + in_end_;
}

void TlsStream::GiveBackInput(std::size_t kept) {
  if (in_capacity_ <= kept || in_end_ > in_begin_) return;
  in_.reset();
  in_capacity_ = in_begin_ = in_end_ = 0;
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
