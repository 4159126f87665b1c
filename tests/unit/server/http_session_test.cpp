// The HTTP layer alone on real sockets: a handler that answers every request
// with its path, and clients that misbehave.
// Asio decides how it allocates from what the standard library headers seen
// before it define; the server's files include it first, so this file does too.
#include <asio.hpp>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/http/handler.h"
#include "server/http/listener.h"

namespace qh {
namespace {

using namespace std::chrono_literals;

class PathHandler : public HttpHandler {
 public:
  void Admit(const Request&, Decided decided) override { decided(Admission{std::nullopt, 1024, {}}); }
  void Answer(const Request& request, Answered answered) override {
    Reply reply = Reply::Page("ok " + request.path);
    if (io && request.path.starts_with("/late")) {
      // Answered later, as work done on another thread would be.
      auto timer = std::make_shared<asio::steady_timer>(*io, 50ms);
      timer->async_wait([timer, answered, reply = std::move(reply)](const asio::error_code&) mutable {
        answered(std::move(reply));
      });
      return;
    }
    answered(std::move(reply));
  }
  asio::io_context* io = nullptr;  // when set, "/late..." paths are answered 50 ms later
};

class HttpSessionTest : public ::testing::Test {
 protected:
  void Start(HttpLimits limits) {
    listener_ = std::make_unique<HttpListener>(io_, handler_, limits);
    ASSERT_TRUE(listener_->Listen("127.0.0.1", "0"));
    port_ = listener_->BoundPort();
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    if (!thread_.joinable()) return;
    asio::post(io_, [this] {
      listener_->Stop();
      io_.stop();
    });
    thread_.join();
  }
  int Connect() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  static void Write(int fd, const std::string& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Everything until the server closes (or 3 seconds of silence).
  static std::string ReadAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // True when the server has closed the connection.
  static bool ClosedByServer(int fd) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

  asio::io_context io_;
  PathHandler handler_;
  std::unique_ptr<HttpListener> listener_;
  std::thread thread_;
  unsigned short port_ = 0;
};

// A byte now and then does not keep a request alive: the headers have one deadline.
TEST_F(HttpSessionTest, HeadersHaveADeadlineAsAWhole) {
  Start(HttpLimits{.header_seconds = 1, .idle_seconds = 30});
  const int fd = Connect();
  Write(fd, "GET /slow HTTP/1.0\r\n");
  bool closed = false;
  for (int i = 0; i < 15 && !closed; ++i) {
    std::this_thread::sleep_for(250ms);
    Write(fd, "X: y\r\n");
    closed = ClosedByServer(fd);
  }
  EXPECT_TRUE(closed);
  ::close(fd);
}

// Slow clients of one address use up that address's share; a new connection
// from it pushes out the one that has waited longest instead of being refused.
TEST_F(HttpSessionTest, ANewConnectionPushesOutTheOldestUnfinishedOne) {
  Start(HttpLimits{.max_connections = 6, .max_per_address = 3});
  // Each connection is taken in before the next is made, so that they wait
  // in the order they came.
  const auto taken_in = [this](std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      std::promise<std::size_t> held;
      asio::post(io_, [&] { held.set_value(listener_->ConnectionCount()); });
      if (held.get_future().get() >= count || std::chrono::steady_clock::now() > give_up) return;
      std::this_thread::sleep_for(1ms);
    }
  };
  std::vector<int> slow;
  for (std::size_t i = 0; i < 3; ++i) {
    slow.push_back(Connect());
    Write(slow.back(), "GET /slow");
    taken_in(i + 1);
  }
  const int fd = Connect();
  Write(fd, "GET /fast HTTP/1.0\r\n\r\n");
  EXPECT_NE(ReadAll(fd).find("ok /fast"), std::string::npos);
  ::close(fd);
  EXPECT_TRUE(ClosedByServer(slow[0]));
  EXPECT_FALSE(ClosedByServer(slow[2]));
  for (int s : slow) ::close(s);
}

// The body a handler allows is all that is read; more is refused at once.
TEST_F(HttpSessionTest, BodyBeyondTheAdmittedLimitIsRefusedBeforeReading) {
  Start(HttpLimits{});
  const int fd = Connect();
  Write(fd, "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n");
  const std::string answer = ReadAll(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  ::close(fd);
}

// A late answer keeps its place among pipelined requests; one whose client
// has gone meanwhile is dropped and the server goes on.
TEST_F(HttpSessionTest, LateAnswersKeepTheirPlaceAndAreDroppedWhenTheClientHasGone) {
  handler_.io = &io_;
  Start(HttpLimits{});
  int fd = Connect();
  Write(fd, "GET /late HTTP/1.1\r\nHost: h\r\n\r\nGET /next HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const std::string answers = ReadAll(fd);
  ::close(fd);
  ASSERT_NE(answers.find("ok /next"), std::string::npos) << answers;
  EXPECT_LT(answers.find("ok /late"), answers.find("ok /next")) << answers;

  fd = Connect();
  Write(fd, "GET /late HTTP/1.1\r\nHost: h\r\n\r\n");
  ::close(fd);
  std::this_thread::sleep_for(150ms);
  fd = Connect();
  Write(fd, "GET /after HTTP/1.0\r\n\r\n");
  EXPECT_NE(ReadAll(fd).find("ok /after"), std::string::npos);
  ::close(fd);
}

// With no connection open the listener arms no timer: an idle server is not
// woken once a second for a sweep with nothing to sweep.
TEST(HttpListenerIdle, NothingRunsOnceTheLastConnectionHasGone) {
  asio::io_context io;
  PathHandler handler;
  HttpListener listener(io, handler, HttpLimits{});
  ASSERT_TRUE(listener.Listen("127.0.0.1", "0"));
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(listener.BoundPort());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string request = "GET /a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // Until the server has answered and closed.
  std::string answer;
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    io.run_for(10ms);
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) break;
    if (n > 0) answer.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(answer.find("ok /a"), std::string::npos) << answer;
  ASSERT_EQ(listener.ConnectionCount(), 0u);
  ::close(fd);
  io.run_for(1500ms);  // the sweep that finds the listener empty
  EXPECT_EQ(io.run_for(2500ms), 0u);
}

// One keep-alive connection carries request after request (and pipelined
// pairs) without the server holding more for each: every answer comes, and
// the heap in use stays where it was after the first requests.
TEST_F(HttpSessionTest, AKeptConnectionHoldsNoMoreMemoryAfterManyRequests) {
  Start(HttpLimits{});
  int fd = Connect();
  auto ask = [fd](int count) {
    for (int i = 0; i < count; ++i) {
      // Now and then two requests come in one piece.
      const bool pair = i % 100 == 0;
      std::string requests = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
      if (pair) requests += "GET /b HTTP/1.1\r\nHost: h\r\n\r\n";
      Write(fd, requests);
      std::string answers;
      const std::string last = pair ? "ok /b" : "ok /a";
      char buf[4096];
      while (answers.find(last) == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        answers.append(buf, static_cast<size_t>(n));
      }
    }
    return true;
  };
  ASSERT_TRUE(ask(200));
  const std::size_t in_use = mallinfo2().uordblks;
  ASSERT_TRUE(ask(3000));
  EXPECT_LT(mallinfo2().uordblks, in_use + 64 * 1024);
  ::close(fd);
}

}  // namespace
}  // namespace qh
