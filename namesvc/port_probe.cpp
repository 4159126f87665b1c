/*
 * Tests whether a TCP port accepts connections. The address must be a numeric IPv4 or IPv6
 * address, since no name lookup is done. A non-blocking socket is opened and its connect is given
 * at most the time limit to finish. The socket is closed whatever the outcome, so only the answer
 * is kept.
 */
#include "namesvc/port_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qh::namesvc {

namespace {

// Fills a socket address for a numeric IPv4 or IPv6 address; 0 when it is neither.
socklen_t NumericAddress(const std::string& address, unsigned short port, sockaddr_storage& out) {
  // Zeroing leaves the fields that are never set (IPv6 flow info and scope id) at 0.
  std::memset(&out, 0, sizeof out);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  // IPv4 is tried first. "::1" fails here and parses as IPv6, while a host name such as
  // "localhost" fails both and yields 0.
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    return sizeof(sockaddr_in);
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    return sizeof(sockaddr_in6);
  }
  return 0;
}

bool ConnectWithin(int fd, const sockaddr_storage& address, socklen_t length, int limit_ms) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  // EINPROGRESS is the usual answer of a non-blocking connect; any other error means the port
  // counts as closed.
  if (errno != EINPROGRESS) return false;
  pollfd waiting{fd, POLLOUT, 0};
  // Zero means the limit ran out and -1 means poll failed; both count as closed.
  if (poll(&waiting, 1, limit_ms) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  // Writability only says the connect has finished. SO_ERROR tells whether it succeeded, and a
  // refusal shows up here.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

bool ProbeTcpPort(const std::string& address, unsigned short port,
                  std::chrono::milliseconds limit) {
  sockaddr_storage target;
  socklen_t length = NumericAddress(address, port, target);
  if (length == 0) return false;
  int fd = socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool open = ConnectWithin(fd, target, length, static_cast<int>(limit.count()));
  close(fd);
  return open;
}

}  // namespace qh::namesvc
