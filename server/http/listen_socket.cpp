#include "server/http/listen_socket.h"

namespace qh {

bool OpenListeningSocket(asio::ip::tcp::acceptor& acceptor, const std::string& address,
                         const std::string& port, asio::error_code* why) {
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(acceptor.get_executor());
  auto results = resolver.resolve(address, port, asio::ip::tcp::resolver::passive, ec);
  if (!ec && results.empty()) ec = asio::error::host_not_found;
  if (ec) {
    if (why) *why = ec;
    return false;
  }
  asio::ip::tcp::endpoint endpoint = *results.begin();
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (why) *why = ec;
    acceptor.close(ec);
    return false;
  }
  return true;
}

}  // namespace qh
