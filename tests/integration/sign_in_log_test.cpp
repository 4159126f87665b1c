// Failed sign-ins against the real server: one log line each, web and FTP alike,
// in the form the fail2ban filter reads, and never the password; and password
// guessing over many kept-alive connections at once: the address's waits hold
// for all of them together, so 64 connections get no more answers to their
// guesses than one would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/access/password.h"
#include "common/access/sign_in_guard.h"
#include "server_harness.h"

namespace qh::test {
namespace {

// A folder only the family may open, and ann of the family.
void ServeFamilyFolder(ServerHarness& server) {
  server.WriteFile("content/family/page.html", "family page");
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=family}{directory=" + (server.dir() / "content/family").string() +
                       "}{groups=family}{users=}{default=deny}{type=folder}\r\n");
  server.WriteFile("settings/user.db.txt",
                   "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n");
  server.Start();
}

TEST(SignInLog, EveryFailedSignInIsOneLineWithoutThePassword) {
  ServerHarness server;
  ServeFamilyFolder(server);
  EXPECT_EQ(server.Body(server.Get("/family/page.html", BasicAuth("ann", "Secret"))), "family page");
  server.Get("/family/page.html", BasicAuth("ann", "guess1"));
  server.Get("/family/page.html", BasicAuth("nobody", "guess2"));
  server.Get("/family/page.html", BasicAuth("evil\" from 10.9.9.9", "guess3"));
  const std::string log = server.ReadFile("logs/signin.log");
  EXPECT_NE(log.find("qhservice: sign-in failed for user \"ann\" from 127.0.0.1\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("qhservice: sign-in failed for user \"nobody\" from 127.0.0.1\n"),
            std::string::npos);
  // A name cannot forge the address the line ends with.
  EXPECT_NE(log.find("for user \"evil\\x22 from 10.9.9.9\" from 127.0.0.1\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("guess"), std::string::npos);
  EXPECT_EQ(log.find("Secret"), std::string::npos);
}

using Clock = std::chrono::steady_clock;

constexpr int kConnections = 64;
constexpr auto kWindow = std::chrono::seconds(4);

// Reads one whole answer (headers and the body their Content-Length names)
// until the deadline; false when the connection ends or the deadline passes.
// refused tells whether it was the 401 of a wrong password.
bool ReadAnswer(int fd, Clock::time_point deadline, bool& closes, bool& refused) {
  std::string answer;
  char buffer[4096];
  size_t body_end = std::string::npos;
  while (body_end == std::string::npos || answer.size() < body_end) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    timeval timeout{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    answer.append(buffer, static_cast<size_t>(n));
    const size_t head_end = answer.find("\r\n\r\n");
    if (body_end == std::string::npos && head_end != std::string::npos) {
      const size_t length = answer.find("Content-Length: ");
      body_end = head_end + 4 + (length < head_end ? std::stoul(answer.substr(length + 16)) : 0);
      closes = answer.find("Connection: close") < head_end || answer.rfind("HTTP/1.1 ", 0) != 0;
      refused = answer.rfind("HTTP/1.1 401 ", 0) == 0;
    }
  }
  return true;
}

// One connection guessing ann's password, a new guess after each answer,
// until the window ends; every guess answered inside the window is counted.
void Guess(int port, int id, Clock::time_point end, std::atomic<int>& answers) {
  int fd = -1;
  for (int guess = 0; Clock::now() < end; ++guess) {
    if (fd < 0 && (fd = ConnectLoopback(port)) < 0) return;
    const std::string request = "GET /family/page.html HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                BasicAuth("ann", "guess-" + std::to_string(id) + "-" + std::to_string(guess)) +
                                "\r\n";
    bool closes = false, refused = false;
    const bool answered =
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
        ReadAnswer(fd, end, closes, refused);
    // Only a checked guess counts: not an answer that turned the connection away.
    if (answered && refused) ++answers;
    // A connection ended by the server or by the window: a new one, if time is left.
    if (!answered || closes) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) ::close(fd);
}

// The most guesses one connection can have answered in the window: the free
// ones (one more than free_failures, since the counts fade a little), then one
// after each wait, the waits doubling from first_delay.
int OneConnectionsMost(Clock::duration window) {
  const SignInGuard::Limits limits;
  int most = static_cast<int>(limits.free_failures) + 1;
  Clock::duration delay = limits.first_delay, waited{};
  while ((waited += delay) <= window) {
    ++most;
    delay = std::min<Clock::duration>(delay * 2, limits.longest_delay);
  }
  return most;
}

TEST(SignInRate, ManyConnectionsGuessNoFasterThanOne) {
  ServerHarness server;
  ServeFamilyFolder(server);

  std::atomic<int> answers = 0;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + kWindow;
  std::vector<std::thread> connections;
  for (int i = 0; i < kConnections; ++i)
    connections.emplace_back(Guess, server.port(), i, end, std::ref(answers));
  for (std::thread& t : connections) t.join();

  // An upper bound: a slow machine only lowers the count.
  const int most = OneConnectionsMost(kWindow);
  std::printf("%d guesses answered in %.0f s over %d connections (one connection: at most %d)\n",
              answers.load(), std::chrono::duration<double>(kWindow).count(), kConnections, most);
  EXPECT_GE(answers.load(), 1) << "no guess was answered at all";
  EXPECT_LE(answers.load(), most) << answers << " guesses answered in "
                                  << std::chrono::duration<double>(kWindow).count()
                                  << " s over " << kConnections << " connections; one connection gets at most "
                                  << most;
}

}  // namespace
}  // namespace qh::test
