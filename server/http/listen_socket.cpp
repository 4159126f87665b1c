#include "server/http/listen_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qh {

namespace {

// A socket that takes a descriptor from accept4 as it is. Asio keeps the
// socket's mode in its own state: an assigned descriptor counts as possibly
// duplicated (so Asio removes it from epoll by hand before closing it, since
// a copy would keep it there) and as blocking (so Asio sets non-blocking
// mode with an ioctl before the first operation). Neither holds for a
// descriptor that accept4 made non-blocking and that no one duplicates.
class AdoptedSocket : public asio::ip::tcp::socket {
 public:
  explicit AdoptedSocket(const asio::any_io_executor& executor) : asio::ip::tcp::socket(executor) {}

  bool Adopt(const asio::ip::tcp& protocol, int fd, asio::error_code& ec) {
    assign(protocol, fd, ec);
    if (ec) return false;
    namespace ops = asio::detail::socket_ops;
    ops::state_type& state = impl_.get_implementation().state_;
    state = static_cast<ops::state_type>((state & ~ops::possible_dup) | ops::internal_non_blocking);
    return true;
  }
};
static_assert(ASIO_VERSION / 100 == 1022, "AdoptedSocket relies on Asio 1.22's socket state");

// Failures of accept that concern only the connection that was to be taken:
// the next one is taken instead (Linux passes a pending connection's
// network errors on to accept).
bool ConnectionOnlyFailed(int error) {
  switch (error) {
    case ECONNABORTED: case EINTR: case EPROTO: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN:
    case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH: case EPERM:
      return true;
    default:
      return false;
  }
}

bool IsWildcard(const std::string& address) {
  return address.empty() || address == "0.0.0.0" || address == "::" || address == "[::]";
}

// "[::1]" as the owner may write an IPv6 address in a setting.
std::string WithoutBrackets(const std::string& address) {
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    return address.substr(1, address.size() - 2);
  return address;
}

// The causes that mean "this machine has no IPv6" (a kernel started with
// ipv6.disable=1, or IPv6 switched off), after which IPv4 alone is tried.
bool MeansNoIpv6(const asio::error_code& ec) {
  return ec == asio::error::address_family_not_supported || ec.value() == EADDRNOTAVAIL ||
         ec.value() == EPROTONOSUPPORT || ec.value() == EAFNOSUPPORT;
}

bool BindAndListen(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint,
                   bool both_families, asio::error_code& ec) {
  acceptor.open(endpoint.protocol(), ec);
  // Said outright, whatever net.ipv6.bindv6only holds: the one socket takes both families.
  if (!ec && both_families) acceptor.set_option(asio::ip::v6_only(false), ec);
  if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    asio::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

bool ListenOnBothFamilies(asio::ip::tcp::acceptor& acceptor, unsigned short port,
                          asio::error_code& ec) {
  if (BindAndListen(acceptor, {asio::ip::address_v6::any(), port}, true, ec)) return true;
  if (!MeansNoIpv6(ec)) return false;
  return BindAndListen(acceptor, {asio::ip::address_v4::any(), port}, false, ec);
}

}  // namespace

bool OpenListeningSocket(asio::ip::tcp::acceptor& acceptor, const std::string& address,
                         const std::string& port, asio::error_code* why) {
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(acceptor.get_executor());
  // The port is resolved in every case, so a service name or a bad number
  // fails the same way for the wildcard as for a named address.
  const std::string host = IsWildcard(address) ? std::string("0.0.0.0") : WithoutBrackets(address);
  auto results = resolver.resolve(host, port, asio::ip::tcp::resolver::passive, ec);
  if (!ec && results.empty()) ec = asio::error::host_not_found;
  bool listening = false;
  if (!ec) {
    const asio::ip::tcp::endpoint endpoint = *results.begin();
    listening = IsWildcard(address) ? ListenOnBothFamilies(acceptor, endpoint.port(), ec)
                                    : BindAndListen(acceptor, endpoint, false, ec);
  }
  if (!listening && why) *why = ec;
  return listening;
}

std::optional<AcceptedConnection> AcceptConnection(asio::ip::tcp::acceptor& acceptor, asio::error_code& ec) {
  // A connection gone between the readiness and the accept must not block.
  if (!acceptor.native_non_blocking()) {
    acceptor.native_non_blocking(true, ec);
    if (ec) return std::nullopt;
  }
  asio::ip::tcp::endpoint peer;
  int fd = -1;
  do {
    socklen_t size = static_cast<socklen_t>(peer.capacity());
    fd = ::accept4(acceptor.native_handle(), peer.data(), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) peer.resize(size);
  } while (fd < 0 && ConnectionOnlyFailed(errno));
  if (fd < 0) {
    ec = errno == EAGAIN || errno == EWOULDBLOCK ? asio::error_code(asio::error::would_block)
                                                 : asio::error_code(errno, asio::system_category());
    return std::nullopt;
  }
  AdoptedSocket socket(acceptor.get_executor());
  if (!socket.Adopt(peer.protocol(), fd, ec)) {
    ::close(fd);
    return std::nullopt;
  }
  ec.clear();
  return AcceptedConnection{std::move(socket), peer};
}

asio::ip::address ClientAddress(const asio::ip::address& address) {
  if (!address.is_v6()) return address;
  asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6);
  v6.scope_id(0);
  return v6;
}

std::string ClientAddressText(const asio::ip::address& address) {
  return ClientAddress(address).to_string();
}

}  // namespace qh
