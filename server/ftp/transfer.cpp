/*
 * Runs one transfer over a data connection as a job held by shared_ptr, and each pending asio wait
 * or read holds the job through shared_from_this, so it lives until its last callback. SendJob
 * writes the text and then the file with sendfile on a non-blocking socket, taking up to
 * kChunksBeforeYield steps per turn before it waits for the socket to become writable. ReceiveJob
 * reads blocks with async_read_some and writes each one wholly to the file. Both report through
 * done once: true at the end of the data, false on an error.
 */
#include "server/ftp/transfer.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qh::ftp {

namespace {

// Bytes asked of one sendfile call, 1 MiB, so with kChunksBeforeYield one turn moves at most 8 MiB
// before other clients get the thread.
constexpr size_t kChunk = 1u << 20;
constexpr int kChunksBeforeYield = 8;

struct SendJob : std::enable_shared_from_this<SendJob> {
  std::shared_ptr<DataChannel> channel;
  std::string text;
  size_t text_sent = 0;
  FileHandle file;
  std::uint64_t offset = 0;
  std::function<void(bool)> done;

  void Finish(bool ok) {
    // exchange empties done before calling it, so a second Finish from a later callback calls
    // nothing.
    if (auto d = std::exchange(done, nullptr)) d(ok);
  }

  // One send or sendfile; >0 bytes moved, 0 at the end, -1 on error (errno set).
  ssize_t Step(int fd) {
    if (text_sent < text.size()) {
      ssize_t n = ::send(fd, text.data() + text_sent, text.size() - text_sent, MSG_NOSIGNAL);
      if (n > 0) text_sent += static_cast<size_t>(n);
      return n;
    }
    // Once the text is sent and there is no file, the job is at its end; a file at its end makes
    // sendfile return 0 in the same way.
    if (!file) return 0;
    off_t at = static_cast<off_t>(offset);
    // sendfile advances at past the bytes it sent, and offset copies it only on progress, so a
    // failed call is retried from the same place.
    ssize_t n = ::sendfile(fd, file.get(), &at, kChunk);
    if (n > 0) offset = static_cast<std::uint64_t>(at);
    return n;
  }

  void Run() {
    asio::ip::tcp::socket& socket = channel->socket();
    if (!socket.is_open()) return Finish(false);
    // Each step counts toward the limit, and an EINTR retry counts too; EAGAIN means the socket
    // buffer is full, so the loop breaks to wait for room.
    for (int i = 0; i < kChunksBeforeYield; ++i) {
      ssize_t n = Step(socket.native_handle());
      if (n == 0) return Finish(true);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Finish(false);
      if (n < 0) break;
      channel->Touch();
    }
    // Reached after EAGAIN or after the last step: the wait returns control to the event loop, so
    // other clients' work runs before the next turn, and a closed socket ends the wait with an
    // error and done(false).
    socket.async_wait(asio::socket_base::wait_write,
                      [self = shared_from_this()](const asio::error_code& ec) {
                        if (ec) return self->Finish(false);
                        self->Run();
                      });
  }
};

struct ReceiveJob : std::enable_shared_from_this<ReceiveJob> {
  std::shared_ptr<DataChannel> channel;
  FileHandle file;
  std::function<void(bool)> done;
  // The buffer lives inside the job, which the pending read keeps alive, so it outlives every read
  // into it.
  char buffer[65536];

  void Finish(bool ok) {
    if (auto d = std::exchange(done, nullptr)) d(ok);
  }

  bool WriteAll(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(file.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      // A write that moves 0 bytes counts as failure, so the loop cannot spin on it.
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  void Run() {
    channel->socket().async_read_some(
        asio::buffer(buffer), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
          // Bytes that came with the read are written before the error is looked at. eof is the
          // client closing after its last byte, which counts as success.
          if (n > 0 && !self->WriteAll(self->buffer, n)) return self->Finish(false);
          if (ec == asio::error::eof) return self->Finish(true);
          if (ec) return self->Finish(false);
          self->channel->Touch();
          self->Run();
        });
  }
};

}  // namespace

void SendOverData(std::shared_ptr<DataChannel> channel, std::string text, FileHandle file,
                  std::uint64_t offset, std::function<void(bool)> done) {
  auto job = std::make_shared<SendJob>();
  asio::error_code ec;
  // A blocking send would stall the server's one thread until the client read; non-blocking makes
  // it return EAGAIN instead.
  channel->socket().native_non_blocking(true, ec);
  job->channel = std::move(channel);
  job->text = std::move(text);
  job->file = std::move(file);
  job->offset = offset;
  job->done = std::move(done);
  job->Run();
}

void ReceiveOverData(std::shared_ptr<DataChannel> channel, FileHandle file,
                     std::function<void(bool)> done) {
  auto job = std::make_shared<ReceiveJob>();
  job->channel = std::move(channel);
  job->file = std::move(file);
  job->done = std::move(done);
  job->Run();
}

}  // namespace qh::ftp
