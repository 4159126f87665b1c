#include "server/http/listen_socket.h"

#include <cerrno>

namespace qh {

namespace {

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

bool ListenOnBothFamilies(asio::ip::tcp::acceptor& acceptor, unsigned short port, asio::error_code& ec) {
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
