// The listening socket's families and the text of client addresses.
#include "server/http/listen_socket.h"

#include <gtest/gtest.h>

#include "server/http/url.h"

namespace qh {
namespace {

bool HasIpv6Loopback() {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io);
  asio::error_code ec;
  probe.open(asio::ip::tcp::v6(), ec);
  if (!ec) probe.bind({asio::ip::address_v6::loopback(), 0}, ec);
  return !ec;
}

bool Connects(asio::io_context& io, const char* address, unsigned short port) {
  asio::ip::tcp::socket socket(io);
  asio::error_code ec;
  socket.connect({asio::ip::make_address(address), port}, ec);
  return !ec;
}

TEST(OpenListeningSocket, WildcardsTakeBothFamiliesAndAnAddressOnlyItsOwn) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
  struct {
    const char* bind;
    bool v4, v6;
  } cases[] = {
      {"0.0.0.0", true, true}, {"::", true, true},         {"", true, true},
      {"::1", false, true},    {"[::1]", false, true},     {"127.0.0.1", true, false},
  };
  asio::io_context io;
  for (const auto& c : cases) {
    asio::ip::tcp::acceptor acceptor(io);
    ASSERT_TRUE(OpenListeningSocket(acceptor, c.bind, "0")) << c.bind;
    const unsigned short port = acceptor.local_endpoint().port();
    EXPECT_EQ(Connects(io, "127.0.0.1", port), c.v4) << c.bind;
    EXPECT_EQ(Connects(io, "::1", port), c.v6) << c.bind;
  }
}

TEST(OpenListeningSocket, FailuresKeepTheirCause) {
  asio::io_context io;
  asio::ip::tcp::acceptor first(io), second(io);
  ASSERT_TRUE(OpenListeningSocket(first, "0.0.0.0", "0"));
  const std::string port = std::to_string(first.local_endpoint().port());
  asio::error_code why;
  EXPECT_FALSE(OpenListeningSocket(second, "0.0.0.0", port, &why));
  EXPECT_EQ(why, asio::error::address_in_use);
  EXPECT_FALSE(second.is_open());
  EXPECT_FALSE(OpenListeningSocket(second, "192.0.2.77", "0", &why));
  EXPECT_EQ(why.value(), EADDRNOTAVAIL);
}

TEST(ClientAddressText, Ipv4InDottedFormIpv6CompressedWithoutZone) {
  struct {
    const char* accepted;
    const char* shown;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:192.168.1.10", "192.168.1.10"},
      {"::1", "::1"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"fe80::1%1", "fe80::1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClientAddressText(asio::ip::make_address(c.accepted)), c.shown) << c.accepted;
}

TEST(HostWithoutPort, KeepsTheBracketsOfAnIpv6Literal) {
  struct {
    const char* header;
    const char* host;
  } cases[] = {
      {"[::1]:8080", "[::1]"}, {"[2001:db8::1]", "[2001:db8::1]"}, {"example.org:80", "example.org"},
      {"example.org", "example.org"}, {"", ""}, {"[::1", "[::1"},
  };
  for (const auto& c : cases) EXPECT_EQ(HostWithoutPort(c.header), c.host) << c.header;
}

}  // namespace
}  // namespace qh
