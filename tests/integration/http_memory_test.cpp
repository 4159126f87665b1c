// What a burst of connections leaves behind in the server's memory.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server_harness.h"

namespace qh::test {
namespace {

// The server's anonymous resident memory, in KiB: its heap and stacks,
// without the pages of the libraries it maps.
long AnonymousKiB(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Anonymous:", 0) == 0) return std::stol(line.substr(10));
  return -1;
}

// AddressSanitizer holds freed memory in its quarantine, so a figure of
// memory handed back means nothing for a server built with it.
bool UnderSanitizer(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libasan") != std::string::npos) return true;
  return false;
}

// A keep-alive connection from 127.0.1.<from> that has had one answer; -1 on failure.
int AnsweredConnection(int port, int from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{}, target{};
  source.sin_family = target.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(0x7F000100u + static_cast<unsigned>(from));
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    ::close(fd);
    return -1;
  }
  const std::string request = "GET /page.html HTTP/1.1\r\nHost: h\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char room[4096];
  // The page is the answer's last bytes.
  while (answer.find("</p>") == std::string::npos) {
    const ssize_t n = ::recv(fd, room, sizeof room, 0);
    if (n <= 0) break;
    answer.append(room, static_cast<size_t>(n));
  }
  return fd;
}

// A thousand connections open at once, each answered, then closed: once the
// server has let them go, what they used goes back to the system, not kept
// as a plateau over the idle figure.
TEST(HttpMemoryTest, ABurstOfConnectionsIsHandedBackOnceTheyClose) {
  constexpr int kConnections = 1000;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max < 2 * kConnections + 200) GTEST_SKIP() << "too few descriptors allowed";
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);  // the server inherits it, and sizes its bounds by it

  ServerHarness server;
  server.WriteFile("www/page.html", "<p>a page</p>");
  server.Start();
  if (UnderSanitizer(server.pid())) GTEST_SKIP() << "the sanitizer keeps freed memory";
  ::close(AnsweredConnection(server.port(), 1));  // what the first request loads, loaded
  const long idle = AnonymousKiB(server.pid());
  ASSERT_GT(idle, 0);

  std::vector<int> open;
  for (int i = 0; i < kConnections; ++i) {
    const int fd = AnsweredConnection(server.port(), i % 100 + 1);
    ASSERT_GE(fd, 0) << "connection " << i;
    open.push_back(fd);
  }
  const long busy = AnonymousKiB(server.pid());
  ASSERT_GT(busy, idle + 2048) << "the connections should have cost memory to hand back";
  for (int fd : open) ::close(fd);

  // The server notices the closes and hands its free pages back when the
  // last connection has gone: watched for, with a deadline.
  long after = busy;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (after > idle + 1024 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = AnonymousKiB(server.pid());
  }
  EXPECT_LE(after, idle + 1024) << "idle " << idle << " KiB, with the connections " << busy
                                << " KiB, after " << after << " KiB";
}

}  // namespace
}  // namespace qh::test
