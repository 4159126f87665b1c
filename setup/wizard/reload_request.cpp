#include "setup/wizard/reload_request.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace qh::setup {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the socket until the deadline; false on timeout or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, static_cast<int>(left.count())) == 1 && (p.revents & (events | POLLHUP));
}

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string ReloadRequestText(const std::string& target) {
  return "GET " + target + " HTTP/1.0\r\nHost: localhost\r\nCache-Control: no-cache\r\n"
         "Pragma: no-cache\r\n\r\n";
}

bool SendReloadRequest(const std::string& port, const std::string& target, int timeout_ms) {
  int number = 0;
  for (char c : port) {
    if (c < '0' || c > '9' || number > 65535) return false;
    number = number * 10 + (c - '0');
  }
  if (number <= 0 || number > 65535) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Socket socket;
  if (socket.fd() < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(number));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS)
    return false;
  if (!WaitFor(socket.fd(), POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;

  const std::string request = ReloadRequestText(target);
  size_t sent = 0;
  while (sent < request.size()) {
    if (!WaitFor(socket.fd(), POLLOUT, deadline)) return false;
    const ssize_t n = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  // The server reloads before it answers: the answer's first bytes say it is done.
  std::string answer;
  char buffer[512];
  while (answer.size() < 5) {
    if (!WaitFor(socket.fd(), POLLIN, deadline)) return false;
    const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer.rfind("HTTP/", 0) == 0;
}

}  // namespace qh::setup
