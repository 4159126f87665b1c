/*
 * Tests NameTransport over real loopback connections through LoopbackNameService and Exchange,
 * which writes raw bytes and reads until the server closes the connection. SetUp shortens
 * head_deadline to 300 ms so that a silent client is dropped quickly. The tests check exact answer
 * bytes, that each connection carries one request, that malformed heads never reach the handler
 * (seen() stays empty), and ParseRequestHead on its own.
 */
#include "namesvc/name_transport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "loopback.h"

namespace qh::namesvc {
namespace {

class NameTransportTest : public qh::test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    TransportLimits limits;
    limits.head_deadline = std::chrono::milliseconds(300);
    names_ = std::make_unique<test::LoopbackNameService>(Path("names.db.txt"), limits);
    ASSERT_TRUE(names_->Start());
  }
  std::unique_ptr<test::LoopbackNameService> names_;
};

TEST_F(NameTransportTest, AnswersOneRequestPerConnectionWithItsPeersAddress) {
  EXPECT_EQ(test::Exchange(names_->Port(), "GET /api/getip.pl HTTP/1.1\r\nHost: x\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
            "Connection: close\r\n\r\n127.0.0.1");
  // A HEAD answer keeps the Content-Length of the GET body, 7 for "Not Set", but sends no body
  // bytes.
  EXPECT_EQ(test::Exchange(names_->Port(),
                           "HEAD /go/redir.cgi?show=1&host=anna&domain=home HTTP/1.0\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 7\r\n"
            "Connection: close\r\n\r\n");
  auto seen = names_->seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].request.path, "/go/redir.cgi");
  EXPECT_EQ(seen[1].request.query, "show=1&host=anna&domain=home");
}

TEST_F(NameTransportTest, ARealClientGetsTheAnswer) {
  std::string command = "curl -s 'http://127.0.0.1:" + std::to_string(names_->Port()) +
                        "/go/redir.cgi?show=1&host=anna&domain=home'";
  // curl's output is read through a pipe; -s keeps progress text out of it, so the buffer holds
  // only the body.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256] = {};
  size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(buffer, n), "Not Set");
}

// Too long a target, 65 header lines, or a line without a colon gives 400, while 20000 bytes in
// one header line gives 431. The answer arrives without any request reaching the handler.
TEST_F(NameTransportTest, MalformedOrOversizedHeadsAreRefusedUnanswered) {
  struct Case {
    std::string bytes;
    std::string status_line;
  } cases[] = {
      {"GET /x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /x HTTP/1.1\r\nno colon\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /x HTTP/1.1\r\n" +
           [] {
             std::string many;
             for (int i = 0; i < 65; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
             return many;
           }() +
           "\r\n",
       "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /x HTTP/1.1\r\n" + std::string(20000, 'h') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
  };
  for (const Case& c : cases) {
    std::string answer = test::Exchange(names_->Port(), c.bytes);
    EXPECT_EQ(answer.substr(0, c.status_line.size()), c.status_line) << c.bytes.substr(0, 40);
  }
  EXPECT_TRUE(names_->seen().empty());
}

TEST_F(NameTransportTest, ASilentClientIsClosedAfterTheDeadline) {
  auto start = std::chrono::steady_clock::now();
  // The head never ends with its empty line, so the server closes after the 300 ms deadline
  // without answering; the 3 s bound allows for slack.
  EXPECT_EQ(test::Exchange(names_->Port(), "GET /api/getip.pl HTTP/1.1\r\n"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(RequestHead, TakesTheOriginFormOfAnAbsoluteTarget) {
  NameRequest request;
  // Bare LF line endings are accepted, and the scheme and authority of an absolute target are
  // dropped, leaving the path and query.
  ASSERT_TRUE(ParseRequestHead("GET http://names.example:8053/go/redir.cgi?show=1 HTTP/1.1\n\n", {},
                               request));
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/go/redir.cgi");
  EXPECT_EQ(request.query, "show=1");
}

}  // namespace
}  // namespace qh::namesvc
