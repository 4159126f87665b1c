// How requests are framed on the wire (header syntax, Host, chunked bodies,
// "100 Continue", If-Unmodified-Since), sub-folders' default documents, and
// what the server does when its connection slots or descriptors run out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/access/password.h"
#include "server/http/answers.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One client connection on the loopback address, read with a deadline.
class Connection {
 public:
  explicit Connection(int port) : fd_(ConnectLoopback(port)) {}
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return fd_ >= 0; }
  void Write(const std::string& bytes) const {
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // Reads until `until` has arrived, the server closes, or the time is up.
  std::string ReadUntil(const std::string& until, double seconds = 5) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (received_.find(until) == std::string::npos && !closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buffer, static_cast<size_t>(n));
    }
    return received_;
  }
  // Whether the server closes the connection within the time.
  bool ClosedWithin(double seconds) {
    ReadUntil(std::string(1, '\0') + "never", seconds);
    return closed_;
  }

 private:
  int fd_;
  std::string received_;
  bool closed_ = false;
};

class HttpFramingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("www/a.html", "<p>a</p>");
    server.WriteFile("www/done.html", "saved");
    server.WriteFile("settings/user.db.txt",
                     "{user=ann}{password=" + HashPassword("pw") + "}{groups=family}\r\n");
  }
  std::string Users() const { return server.ReadFile("settings/user.db.txt"); }
  // The preferences post that sets ann's full name, with its body framing.
  static std::string PrefsPost(const std::string& framing_headers) {
    return "POST /usr/prefs HTTP/1.1\r\nHost: h\r\n" + BasicAuth("ann", "pw") + framing_headers +
           "\r\n";
  }
  // The first answer on a new connection to these bytes.
  std::string FirstAnswer(const std::string& request) {
    Connection c(server.port());
    c.Write(request);
    return c.ReadUntil("\r\n\r\n");
  }

  ServerHarness server;
};

// Each request is framed one way only: what another reader (a proxy in front)
// could take differently is refused, and nothing after it is read as a request.
TEST_F(HttpFramingTest, RequestsThatCouldBeFramedTwoWaysAreRefused) {
  server.Start();
  const std::string next = "GET /a.html HTTP/1.1\r\nHost: h\r\n\r\n";
  struct Case {
    std::string request;
    std::string status;
  } cases[] = {
      {"GET /a.html HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 200 "},
      {"GET /a.html HTTP/1.1\r\n\r\n", "HTTP/1.1 400 "},
      {"GET /a.html HTTP/1.1\r\nHost: h\r\nHost: i\r\n\r\n", "HTTP/1.1 400 "},
      {"GET /a.html HTTP/1.1\r\nHost : h\r\n\r\n", "HTTP/1.1 400 "},
      {"POST /x HTTP/1.1\r\nHost: h\r\nContent-Length : 33\r\n\r\n" + next, "HTTP/1.1 400 "},
      {"POST /x HTTP/1.1\r\nHost: h\r\nContent-Length\t: 33\r\n\r\n" + next, "HTTP/1.1 400 "},
      {"GET /a.html HTTP/1.1\r\nHost: h\r\nX-A: a\rContent-Length: 33\r\n\r\n" + next, "HTTP/1.1 400 "},
      {"GET /a.html HTTP/1.1\r\nHost: h\r\nX-A: a\x01z\r\n\r\n", "HTTP/1.1 400 "},
      {"GET /a.html HTTP/1.1\x0b\r\nHost: h\r\n\r\n", "HTTP/1.1 400 "},
      {"POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 "},
      {"POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 400 "},
      {"POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 400 "},
      {"GET /a.html HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 400 "},
      // HTTP/1.0 and requests without a version answer as they always did.
      {"GET /a.html HTTP/1.0\r\n\r\n", "HTTP/1.0 200 "},
      {"GET /a.html\r\n\r\n", "HTTP/1.0 200 "},
      {"POST /x HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.0 411 "},
  };
  for (const Case& c : cases) {
    Connection connection(server.port());
    connection.Write(c.request);
    const std::string answer = connection.ReadUntil("\r\n\r\n");
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.request << "\n--\n" << answer;
    if (c.status.find(" 400 ") == std::string::npos) continue;
    // A refused request ends its connection; the bytes after it stay unread.
    EXPECT_TRUE(connection.ClosedWithin(3)) << c.request;
    EXPECT_EQ(connection.ReadUntil("").find("<p>a</p>"), std::string::npos) << c.request;
  }
}

// Chunked bodies are decoded up to the route's body limit; a broken one is
// refused; a request pipelined after a whole one is answered.
TEST_F(HttpFramingTest, ChunkedBodiesAreDecoded) {
  server.Start();
  const std::string body = "database=user&direct=%2Fdone.html&user.fullname-1=Chunky";
  // Sizes in hex of either case, an extension on one, a trailer line at the end.
  const std::string chunked = "5;name=value\r\n" + body.substr(0, 5) + "\r\n" +
                              "1A\r\n" + body.substr(5, 0x1a) + "\r\n" +
                              "19\r\n" + body.substr(5 + 0x1a) + "\r\n" +
                              "0\r\nX-Trailer: dropped\r\n\r\n";
  ASSERT_EQ(body.size(), 5u + 0x1a + 0x19);
  Connection c(server.port());
  c.Write(PrefsPost("Transfer-Encoding: Chunked\r\n") + chunked +
          "GET /a.html HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const std::string answers = c.ReadUntil("<p>a</p>");
  EXPECT_EQ(answers.rfind("HTTP/1.1 200 ", 0), 0u) << answers;
  EXPECT_NE(answers.find("saved"), std::string::npos) << answers;
  EXPECT_NE(answers.find("<p>a</p>"), std::string::npos) << answers;
  EXPECT_NE(Users().find("{fullname=Chunky}"), std::string::npos) << Users();

  struct Case {
    std::string chunks;
    std::string status;
  } refused[] = {
      {"5\r\nhelloXX0\r\n\r\n", "HTTP/1.1 400 "},       // data longer than its size
      {"5\nhello\r\n0\r\n\r\n", "HTTP/1.1 400 "},       // a size line without its CR
      {"-5\r\nhello\r\n0\r\n\r\n", "HTTP/1.1 400 "},
      {"fffffffffffffffff\r\n", "HTTP/1.1 400 "},       // more than 64 bits
      {"40001\r\n", "HTTP/1.1 413 "},                   // past the form limit at once
      {std::string("20000\r\n") + std::string(0x20000, 'a') + "\r\n20000\r\n" +
           std::string(0x20000, 'a') + "\r\n1\r\n",
       "HTTP/1.1 413 "},                                // past it by the sum of its chunks
  };
  for (const Case& r : refused) {
    Connection bad(server.port());
    bad.Write(PrefsPost("Transfer-Encoding: chunked\r\n") + r.chunks);
    const std::string answer = bad.ReadUntil("\r\n\r\n");
    EXPECT_EQ(answer.rfind(r.status, 0), 0u) << r.chunks.substr(0, 40) << "\n" << answer;
    EXPECT_TRUE(bad.ClosedWithin(3));
  }
}

// A client that waits for leave to send its body gets it as soon as the post
// is admitted, and a refused post gets its refusal instead.
TEST_F(HttpFramingTest, ExpectContinueIsAnsweredBeforeTheBody) {
  server.Start();
  const std::string body = "database=user&direct=%2Fdone.html&user.fullname-1=Waiter";
  Connection c(server.port());
  const auto start = Clock::now();
  c.Write(PrefsPost("Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
  const std::string interim = c.ReadUntil("\r\n\r\n", 3);
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
  c.Write(body);
  const std::string answer = c.ReadUntil("saved");
  EXPECT_NE(answer.find("\r\n\r\nHTTP/1.1 200 OK\r\n"), std::string::npos) << answer;
  EXPECT_NE(Users().find("{fullname=Waiter}"), std::string::npos);

  // Without credentials the post is refused: no leave to send, and the end.
  const std::string refused = FirstAnswer(
      "POST /usr/prefs HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  EXPECT_EQ(refused.rfind("HTTP/1.1 401 ", 0), 0u) << refused;
  // curl waits for the interim answer before it uploads.
  const std::string timed = RunCommand(
      "curl -sS -o /dev/null -w '%{http_code} %{time_total}' -u ann:pw -H 'Expect: 100-continue' "
      "--data-binary 'database=user&direct=%2Fdone.html' http://127.0.0.1:" +
      std::to_string(server.port()) + "/usr/prefs");
  EXPECT_EQ(timed.rfind("200 ", 0), 0u) << timed;
  EXPECT_LT(std::stod(timed.substr(4)), 0.9) << timed;
}

// A file changed after the date in If-Unmodified-Since is not sent.
TEST_F(HttpFramingTest, IfUnmodifiedSinceRefusesAChangedFile) {
  server.Start();
  const auto mtime = fs::last_write_time(server.dir() / "www/a.html");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                           .count();
  const std::string before = FirstAnswer("GET /a.html HTTP/1.1\r\nHost: h\r\nIf-Unmodified-Since: " +
                                         HttpDate(seconds - 60) + "\r\n\r\n");
  EXPECT_EQ(before.rfind("HTTP/1.1 412 Precondition Failed\r\n", 0), 0u) << before;
  const std::string after = FirstAnswer("GET /a.html HTTP/1.1\r\nHost: h\r\nIf-Unmodified-Since: " +
                                        HttpDate(seconds) + "\r\n\r\n");
  EXPECT_EQ(after.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << after;
}

// /pub/sub/ answers the sub-folder's default document as /pub/ answers the folder's.
TEST_F(HttpFramingTest, SubFoldersOfWebFoldersAnswerTheirDefaultDocument) {
  const fs::path pub = server.dir() / "content/pub";
  server.WriteFile("content/pub/index.html", "top");
  server.WriteFile("content/pub/sub/index.html", "sub index");
  server.WriteFile("content/pub/sub/deeper/default.htm", "deeper default");
  server.WriteFile("content/pub/bare/file.txt", "no index here");
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=pub}{directory=" + pub.string() + "}{type=folder}{default=allow}\r\n");
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/pub/")), "top");
  EXPECT_EQ(server.Body(server.Get("/pub/sub/")), "sub index");
  EXPECT_EQ(server.Body(server.Get("/PUB/Sub/")), "sub index");
  EXPECT_EQ(server.Body(server.Get("/pub/sub/deeper/")), "deeper default");
  EXPECT_EQ(server.Get("/pub/bare/").rfind("HTTP/1.0 404 ", 0), 0u);
  EXPECT_EQ(server.Body(server.Get("/pub/sub/index.html")), "sub index");
}

// When an address has used its share, a connection still sending its body
// gives way to a new one like a connection still sending its headers.
TEST_F(HttpFramingTest, ConnectionsSendingABodyGiveWayWhenTheSlotsAreFull) {
  server.Start();
  constexpr int kShare = 64;  // one address's share of the connections
  std::vector<std::unique_ptr<Connection>> uploads;
  for (int i = 0; i < kShare; ++i) {
    auto c = std::make_unique<Connection>(server.port());
    ASSERT_TRUE(c->ok());
    c->Write(PrefsPost("Expect: 100-continue\r\nContent-Length: 1000\r\n"));
    // The leave to send shows the upload admitted and waiting for its body.
    ASSERT_EQ(c->ReadUntil("\r\n\r\n", 10), "HTTP/1.1 100 Continue\r\n\r\n") << i;
    c->Write("a");
    uploads.push_back(std::move(c));
  }
  const std::string answer = FirstAnswer("GET /a.html HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  EXPECT_TRUE(uploads.front()->ClosedWithin(3)) << "the oldest upload makes room";
  EXPECT_FALSE(uploads.back()->ClosedWithin(0.2)) << "the newest goes on";
}

// How many descriptor numbers below limit the process has free (the kernel
// hands out the lowest free number, and none at or above the limit).
size_t FreeBelow(pid_t pid, int limit) {
  int used = 0;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    if (std::stoi(entry.path().filename().string()) < limit) ++used;
  return static_cast<size_t>(limit - used);
}

// The limit that leaves the process `free` descriptor numbers (descriptors
// it inherited with high numbers stay open above it).
int LimitLeaving(pid_t pid, size_t free) {
  std::vector<bool> used;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    const auto number = static_cast<size_t>(std::stoi(entry.path().filename().string()));
    if (number >= used.size()) used.resize(number + 1);
    used[number] = true;
  }
  size_t number = 0;
  for (size_t left = free; left > 0; ++number)
    if (number >= used.size() || !used[number]) --left;
  return static_cast<int>(number);
}

// Waits until the process has at most `wanted` descriptor numbers free below
// limit (another thread may hold one more for a moment).
bool WaitForFree(pid_t pid, int limit, size_t wanted) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (FreeBelow(pid, limit) > wanted) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Out of descriptors, an existing file is "busy, try again" (503), never "not
// found"; and a new connection takes the descriptors of the connections that
// have waited longest instead of waiting for the limit to move. (Other threads
// may hold a descriptor for a moment, so the first answer may be either.)
TEST_F(HttpFramingTest, RunningOutOfDescriptorsIsNeverNotFound) {
  server.Start();
  // The request log and whatever else the first requests open stay open.
  Connection warm(server.port());
  warm.Write("GET /missing.html HTTP/1.1\r\nHost: h\r\n\r\nGET /a.html HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_NE(warm.ReadUntil("<p>a</p>").find("<p>a</p>"), std::string::npos);
  constexpr size_t kFree = 6;  // fewer than one address's share of connections
  const int limit = LimitLeaving(server.pid(), kFree);
  rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &rl, nullptr), 0);

  // All but one descriptor taken: the connection gets the last, the file none.
  std::vector<std::unique_ptr<Connection>> idle;
  for (size_t i = 0; i + 1 < kFree; ++i) idle.push_back(std::make_unique<Connection>(server.port()));
  ASSERT_TRUE(WaitForFree(server.pid(), limit, 1)) << FreeBelow(server.pid(), limit) << " free";
  const std::string busy = FirstAnswer("GET /a.html HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(busy.rfind("HTTP/1.1 503 ", 0) == 0 || busy.rfind("HTTP/1.1 200 ", 0) == 0) << busy;

  // Every descriptor taken: the accept fails until waiting connections give theirs up.
  for (int i = 0; i < 8 && FreeBelow(server.pid(), limit) > 0; ++i) {
    idle.push_back(std::make_unique<Connection>(server.port()));
    WaitForFree(server.pid(), limit, 0);
  }
  Connection served(server.port());
  served.Write("GET /a.html HTTP/1.1\r\nHost: h\r\n\r\n");
  const std::string answer = served.ReadUntil("<p>a</p>");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
}

}  // namespace
}  // namespace qh::test
