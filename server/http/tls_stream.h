// TLS on a connected non-blocking socket: OpenSSL reads and writes the socket
// itself, with no copy through memory buffers. Every step returns at once;
// when OpenSSL needs the socket to be readable or writable first, the step
// says so and the caller waits for that on its own event loop, then repeats
// the step.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>

namespace qh {

class TlsStream {
 public:
  enum class Step {
    kDone,       // the step is complete (or moved `bytes`)
    kWantRead,   // repeat once the socket is readable
    kWantWrite,  // repeat once the socket is writable
    kEnded,      // the peer closed: its close message, or the connection without one
    kFailed,     // a TLS error; the connection cannot go on
  };
  struct Result {
    Step step;
    std::size_t bytes = 0;
  };

  // The session of a server side connection on socket fd, which the caller
  // keeps open while this lives.
  TlsStream(SSL_CTX* context, int fd);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // False when OpenSSL could not make the session (out of memory).
  bool Usable() const { return ssl_ != nullptr; }

  Result Handshake();
  // Up to room bytes of the peer's data; kDone with at least one byte.
  Result Read(char* into, std::size_t room);
  // Sends up to one record's worth of data; kDone with the bytes taken.
  Result Write(const char* from, std::size_t size);
  // Sends our close message and waits for the peer's: kDone once it came.
  Result Shutdown();

 private:
  Result Outcome(int ret);

  SSL* ssl_ = nullptr;
};

}  // namespace qh
