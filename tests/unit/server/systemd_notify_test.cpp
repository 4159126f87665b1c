/*
 * NotifyServiceManager sends its text as one datagram to the socket named in NOTIFY_SOCKET, either
 * an absolute path or an abstract name written with a leading '@'. It returns whether the datagram
 * was sent. Manager binds a receiving socket the same way, so a test can read back what arrived.
 */
#include "server/service/systemd_notify.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

namespace qh {
namespace {

// A datagram socket standing for the service manager, bound to a name as
// $NOTIFY_SOCKET spells it ('@' for the abstract namespace).
class Manager {
 public:
  explicit Manager(const std::string& name) : fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    // A leading '@' is replaced by a NUL byte, which puts the name in Linux's abstract namespace.
    if (name[0] == '@') address.sun_path[0] = '\0';
    // The length covers only the name's bytes, with no terminating NUL, so an abstract name
    // matches exactly what the sender uses.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
  }
  ~Manager() { ::close(fd_); }
  bool bound() const { return bound_; }
  std::string Received() {
    char buffer[256];
    // MSG_DONTWAIT makes an empty queue return "" at once instead of blocking the test.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(SystemdNotify, DeliversTheStateToAPathOrAnAbstractName) {
  // The process id in both names keeps concurrent test runs from sharing a socket.
  const auto folder = std::filesystem::path(::testing::TempDir()) /
                      ("notify-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string names[] = {(folder / "notify").string(),
                               "@qh-notify-test-" + std::to_string(::getpid())};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Manager manager(name);
    ASSERT_TRUE(manager.bound());
    ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
    EXPECT_TRUE(NotifyServiceManager("READY=1\nSTATUS=Running"));
    EXPECT_EQ(manager.Received(), "READY=1\nSTATUS=Running");
  }
  std::filesystem::remove_all(folder);
  ::unsetenv("NOTIFY_SOCKET");
}

TEST(SystemdNotify, WithoutAManagerNothingIsSent) {
  // An empty, relative or bare '@' name, or a path with no listener, all give false.
  for (const char* name : {"", "relative/path", "@", "/no/such/folder/notify"}) {
    SCOPED_TRACE(name);
    ::setenv("NOTIFY_SOCKET", name, 1);
    EXPECT_FALSE(NotifyServiceManager("READY=1"));
  }
  ::unsetenv("NOTIFY_SOCKET");
  // With the variable unset, nothing is sent either.
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
}

}  // namespace
}  // namespace qh
