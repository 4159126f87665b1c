// The listening socket's families and the text of client addresses.
#include "server/http/listen_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>

#include "server/http/https_location.h"

namespace qh {
namespace {

// Tries to open an IPv6 acceptor and bind it to ::1 on a port the system picks. Any error along
// the way means the machine cannot serve the IPv6 cases, and the probe closes when it leaves
// scope.
bool HasIpv6Loopback() {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io);
  asio::error_code ec;
  probe.open(asio::ip::tcp::v6(), ec);
  if (!ec) probe.bind({asio::ip::address_v6::loopback(), 0}, ec);
  return !ec;
}

// Connects synchronously and reports only whether it worked, so a refused family reads as false
// instead of throwing.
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
      {"0.0.0.0", true, true}, {"::", true, true},     {"", true, true},
      {"::1", false, true},    {"[::1]", false, true}, {"127.0.0.1", true, false},
  };
  asio::io_context io;
  for (const auto& c : cases) {
    asio::ip::tcp::acceptor acceptor(io);
    // Port "0" lets the system choose a free port, which is read back through local_endpoint. Each
    // acceptor closes at the end of its round.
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
  // Binding the port that the first acceptor still holds must fail with address_in_use and leave
  // second closed, so second can be used again for the next attempt.
  EXPECT_FALSE(OpenListeningSocket(second, "0.0.0.0", port, &why));
  EXPECT_EQ(why, asio::error::address_in_use);
  EXPECT_FALSE(second.is_open());
  // The address belongs to no interface of this machine, so binding fails with EADDRNOTAVAIL
  // rather than a generic error.
  EXPECT_FALSE(OpenListeningSocket(second, "192.0.2.77", "0", &why));
  EXPECT_EQ(why.value(), EADDRNOTAVAIL);
}

// Taken sockets are non-blocking and close-on-exec from the start, and one
// closed leaves the event loop by itself: the next connection, which gets
// the same descriptor number, registers and reads as the first did.
TEST(AcceptConnection, TakesNonBlockingSocketsThatLeaveTheLoopWhenClosed) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  ASSERT_TRUE(OpenListeningSocket(acceptor, "127.0.0.1", "0"));
  const asio::ip::tcp::endpoint address = acceptor.local_endpoint();
  asio::error_code ec;
  // With no client queued, the acceptor answers at once with would_block instead of waiting.
  EXPECT_FALSE(AcceptConnection(acceptor, ec));
  EXPECT_EQ(ec, asio::error::would_block);
  int first_descriptor = -1;
  for (int round = 0; round < 2; ++round) {
    asio::ip::tcp::socket client(io);
    client.connect(address);
    asio::write(client, asio::buffer("hello", 5));
    // The connection is queued by the time connect returns on loopback.
    std::optional<AcceptedConnection> taken = AcceptConnection(acceptor, ec);
    ASSERT_TRUE(taken) << ec.message();
    EXPECT_EQ(taken->peer, client.local_endpoint());
    const int fd = taken->socket.native_handle();
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    if (round == 0) {
      first_descriptor = fd;
    } else {
      // taken is destroyed at the end of round 0, before the client, so its descriptor number is
      // free again for round 1.
      EXPECT_EQ(fd, first_descriptor) << "the number is reused";
    }
    char bytes[5] = {};
    std::size_t got = 0;
    asio::async_read(taken->socket, asio::buffer(bytes), [&](const asio::error_code& e, std::size_t n) {
      EXPECT_FALSE(e) << e.message();
      got = n;
    });
    // run returned once round 0's read finished, and restart is needed before run will process
    // work again.
    io.restart();
    io.run();
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(bytes, 5), "hello");
  }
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
  // The cases show that an IPv4-mapped IPv6 address prints as plain dotted IPv4. Uppercase letters
  // and runs of zero groups are lowered and compressed, a single zero group stays written out, and
  // the zone "%1" is dropped.
  for (const auto& c : cases)
    EXPECT_EQ(ClientAddressText(asio::ip::make_address(c.accepted)), c.shown) << c.accepted;
}

TEST(HostWithoutPort, KeepsTheBracketsOfAnIpv6Literal) {
  struct {
    const char* header;
    const char* host;
  } cases[] = {
      {"[::1]:8080", "[::1]"},
      {"[2001:db8::1]", "[2001:db8::1]"},
      {"example.org:80", "example.org"},
      {"example.org", "example.org"},
      {"", ""},
      {"[::1", ""},
      {"[::1]x", ""},
  };
  // A bracketed IPv6 literal keeps its brackets while the port after them is removed. An unclosed
  // bracket, or anything other than a port after "]", gives an empty host.
  for (const auto& c : cases) EXPECT_EQ(HostWithoutPort(c.header), c.host) << c.header;
}

}  // namespace
}  // namespace qh
