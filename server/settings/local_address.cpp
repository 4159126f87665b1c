/*
 * Tells whether a listening address from the settings can be used on this machine, returning a
 * message when it cannot and nothing when it can. The text is parsed as IPv4, then as IPv6, and
 * the kernel is asked by binding a throw-away socket to it.
 */
#include "server/settings/local_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qh {

namespace {

std::string WithoutBrackets(const std::string& address) {
  // Brackets are removed only as a pair around the whole text, so "[::1]" becomes "::1" while
  // "[::1" is kept as written.
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    return address.substr(1, address.size() - 2);
  return address;
}

constexpr const char* kNotOurs =
    "is not an address of this machine: use 127.0.0.1 (this machine only), 0.0.0.0 (every "
    "network) or one of its own addresses";

// Binds a throw-away socket to the address, port 0: the kernel's own answer
// to whether the address belongs to this machine.
std::optional<std::string> BindProblem(const sockaddr* address, socklen_t size) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 && errno == EAFNOSUPPORT) return std::string("cannot be used: this machine has no IPv6");
  if (fd < 0) return "cannot be used: " + std::string(std::strerror(errno));
  const bool bound = ::bind(fd, address, size) == 0;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (bound) return std::nullopt;
  // Any other bind failure is reported as an address not of this machine.
  if (error == EAFNOSUPPORT) return std::string("cannot be used: this machine has no IPv6");
  return std::string(kNotOurs);
}

}  // namespace

std::optional<std::string> AddressProblem(const std::string& text) {
  const std::string address = WithoutBrackets(text);
  // Empty text and the wildcards need no bind.
  if (address.empty() || address == "0.0.0.0" || address == "::") return std::nullopt;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1)
    return BindProblem(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  if (::inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1)
    return BindProblem(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
  // Text that parses as neither family gets the same message as a foreign address.
  return std::string(kNotOurs);
}

}  // namespace qh
