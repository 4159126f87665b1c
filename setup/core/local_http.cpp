/*
 * Performs one HTTP exchange with a server on the loopback address under a single deadline. The
 * port text is checked, a non-blocking socket connects, the whole request is sent, and the status
 * code is parsed from the answer's first bytes. Each step waits through poll with whatever time is
 * left.
 */
#include "setup/core/local_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace qh::setup {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket until the deadline; false on timeout or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  // The time left is worked out again on each call, so every step shares the deadline: with 3000
  // ms and a connect that took 1200, sending may wait at most 1800.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, events, 0};
  // POLLHUP counts as ready, so a closed peer ends the wait and the next send or recv reports it.
  return ::poll(&p, 1, static_cast<int>(left.count())) == 1 && (p.revents & (events | POLLHUP));
}

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::optional<uint16_t> PortNumber(const std::string& port) {
  int number = 0;
  for (char c : port) {
    // The check runs before each digit, so the int never grows past six digits: "655360" is
    // refused at its last digit, and "65536" at the range test below.
    if (c < '0' || c > '9' || number > 65535) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // Empty text gives 0 and is refused; leading zeros pass, so "0080" is port 80.
  if (number <= 0 || number > 65535) return std::nullopt;
  return static_cast<uint16_t>(number);
}

bool Connect(const Socket& socket, uint16_t port, Clock::time_point deadline) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A non-blocking connect usually returns EINPROGRESS; writability then marks its end, and
  // SO_ERROR gives its outcome.
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS)
    return false;
  if (!WaitFor(socket.fd(), POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool SendAll(const Socket& socket, const std::string& request, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < request.size()) {
    if (!WaitFor(socket.fd(), POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    const ssize_t n = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// "HTTP/1.x NNN": the status line's first 12 bytes are all that is read.
std::optional<int> ReadStatus(const Socket& socket, Clock::time_point deadline) {
  std::string answer;
  char buffer[512];
  while (answer.size() < 12) {
    if (!WaitFor(socket.fd(), POLLIN, deadline)) return std::nullopt;
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  if (answer.rfind("HTTP/", 0) != 0) return std::nullopt;
  const size_t space = answer.find(' ');
  if (space == std::string::npos || answer.size() < space + 4) return 0;
  int status = 0;
  // For "HTTP/1.1 200 OK" the space is at 8 and bytes 9 to 11 give 200; anything other than digits
  // there gives 0.
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (answer[i] < '0' || answer[i] > '9') return 0;
    status = status * 10 + (answer[i] - '0');
  }
  return status;
}

}  // namespace

std::optional<int> ExchangeWithLocalServer(const std::string& port, const std::string& request,
                                           int timeout_ms) {
  const std::optional<uint16_t> number = PortNumber(port);
  if (!number) return std::nullopt;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Socket socket;
  if (socket.fd() < 0 || !Connect(socket, *number, deadline) || !SendAll(socket, request, deadline))
    return std::nullopt;
  return ReadStatus(socket, deadline);
}

}  // namespace qh::setup
