// TLS on a connected non-blocking socket. OpenSSL writes to the socket itself;
// what it reads comes from an input room that the caller fills from the
// socket (InputRoom, Received), so that the caller's event loop does the
// reading and knows when the socket is drained. Every step returns at once;
// when OpenSSL needs more input or a writable socket first, the step says so
// and the caller gets that on its event loop, then repeats the step.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>

namespace qh {

class TlsStream {
 public:
  enum class Step {
    kDone,       // the step is complete (or moved `bytes`)
    kWantRead,   // repeat once more input has been received
    kWantWrite,  // repeat once the socket is writable
    kEnded,      // the peer closed: its close message, or the connection without one
    kFailed,     // a TLS error; the connection cannot go on
  };
  struct Result {
    Step step;
    std::size_t bytes = 0;
  };

  // The session of a server side connection writing to socket fd, which the
  // caller keeps open while this lives.
  TlsStream(SSL_CTX* context, int fd);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // False when OpenSSL could not make the session (out of memory).
  bool Usable() const { return ssl_ != nullptr; }

  Result Handshake();
  // Up to room bytes of the peer's data; kDone with at least one byte.
  Result Read(char* into, std::size_t room);
  // True when a Read could only ask for more input: nothing has arrived that
  // OpenSSL has not already taken and given out. Asking anyway costs OpenSSL
  // a record buffer made and freed again.
  bool NeedsInput() const { return in_begin_ == in_end_ && SSL_has_pending(ssl_) == 0; }
  // Sends up to one record's worth of data; kDone with the bytes taken.
  Result Write(const char* from, std::size_t size);
  // Sends our close message and waits for the peer's: kDone once it came.
  Result Shutdown();

  // Room for bytes from the socket after those OpenSSL has not yet taken
  // (moved to the front); the whole room is at least `capacity` bytes.
  char* InputRoom(std::size_t capacity, std::size_t* size);
  // n bytes arrived in the room InputRoom gave.
  void Received(std::size_t n) { in_end_ += n; }
  // Gives an empty input room larger than `kept` back; none may be filling it.
  void GiveBackInput(std::size_t kept);

 private:
  Result Outcome(int ret);
  friend struct TlsStreamBio;

  int fd_;
  SSL* ssl_ = nullptr;
  std::unique_ptr<char[]> in_;  // bytes from the socket; OpenSSL takes them from in_begin_
  std::size_t in_capacity_ = 0, in_begin_ = 0, in_end_ = 0;
};

}  // namespace qh
