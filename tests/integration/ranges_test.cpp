// Parts of files and unchanged files over real sockets: Range, If-Range and
// If-Modified-Since against the running server.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "server/http/answers.h"
#include "server_harness.h"

namespace qh::test {
namespace {

// Big enough to go out with sendfile after its header, not inside it.
constexpr size_t kBigSize = 40000;

// Each byte is 'a' plus (7i + i/251) mod 26. For example, i=1 gives 'h', and i=251 gives 'q'
// because 1758 mod 26 is 16. The i/251 term shifts the cycle every 251 bytes, so a part taken from
// the wrong offset is unlikely to match. Lowercase letters alone can never form a status line.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// Matching is case-exact and needs a preceding CRLF, so the status line never matches. A hit past
// the first blank line lies in the body and gives empty. The value starts 4 bytes past the CRLF
// plus the name.
std::string HeaderLine(const std::string& answer, const std::string& name) {
  const size_t end = answer.find("\r\n\r\n");
  const size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > end) return {};
  const size_t from = at + 4 + name.size();
  return answer.substr(from, answer.find("\r\n", from) - from);
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class RangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("www/big.bin", big);
    server.WriteFile("www/small.txt", small);
    server.Start();
    // The expected Last-Modified comes from the copied file's own modification time, converted
    // from the file clock to system seconds and then formatted by HttpDate.
    auto mtime = std::filesystem::last_write_time(server.dir() / "www/big.bin");
    modified = HttpDate(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                            .count());
  }
  // Each header line must end in CRLF, and the final CRLF closes the head. Send shuts the write
  // side, so the answer is read until the server closes.
  std::string Get(const std::string& path, const std::string& headers, const char* method = "GET") {
    return server.Send(std::string(method) + " " + path + " HTTP/1.1\r\nHost: x\r\n" + headers +
                       "\r\n");
  }
  ServerHarness server;
  const std::string big = Pattern(kBigSize);
  const std::string small = Pattern(1000);
  std::string modified;
};

TEST_F(RangesTest, SingleRangesGivePartialContent) {
  struct Case {
    std::string path, range;
    size_t first, last;  // of the part that comes back
  };
  // On the 40000-byte file, -500 gives 39500-39999, an end past the file is cut to 39999, and a
  // suffix longer than the file gives the whole file. On the 1000-byte file, 999- gives just its
  // last byte.
  const Case cases[] = {
      {"/big.bin", "bytes=0-99", 0, 99},
      {"/big.bin", "bytes=20000-30000", 20000, 30000},
      {"/big.bin", "bytes=39000-", 39000, kBigSize - 1},
      {"/big.bin", "bytes=-500", kBigSize - 500, kBigSize - 1},
      {"/big.bin", "bytes=100-999999", 100, kBigSize - 1},
      {"/big.bin", "bytes=-999999", 0, kBigSize - 1},
      {"/small.txt", "bytes=10-19", 10, 19},
      {"/small.txt", "bytes=999-", 999, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.range);
    const std::string& file = c.path == "/big.bin" ? big : small;
    const std::string answer = Get(c.path, "Range: " + c.range + "\r\n");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 206 Partial Content");
    EXPECT_EQ(HeaderLine(answer, "Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                      std::to_string(c.last) + "/" +
                                                      std::to_string(file.size()));
    EXPECT_EQ(HeaderLine(answer, "Content-Length"), std::to_string(c.last - c.first + 1));
    EXPECT_EQ(HeaderLine(answer, "Accept-Ranges"), "bytes");
    EXPECT_EQ(HeaderLine(answer, "Last-Modified"), modified);
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing the 40000-byte strings.
    EXPECT_TRUE(ServerHarness::Body(answer) == file.substr(c.first, c.last - c.first + 1));
  }
}

TEST_F(RangesTest, RangesThatCannotOrNeedNotBeServed) {
  struct Case {
    std::string headers;
    std::string status;
    bool whole_body;
  };
  const std::string changed = "If-Range: Mon, 01 Jan 2001 00:00:00 GMT\r\n";
  // 40000- starts at the file size and -0 asks for no bytes, so both give 416. Several ranges, a
  // reversed range, an unknown unit, an If-Range date other than the file's, or an entity tag each
  // fall back to the whole file.
  const Case cases[] = {
      {"Range: bytes=40000-\r\n", "416 Range Not Satisfiable", false},
      {"Range: bytes=-0\r\n", "416 Range Not Satisfiable", false},
      {"Range: bytes=0-1,5-9\r\n", "200 OK", true},
      {"Range: bytes=9-1\r\n", "200 OK", true},
      {"Range: pages=1-2\r\n", "200 OK", true},
      {"Range: bytes=0-9\r\n" + changed, "200 OK", true},
      {"Range: bytes=0-9\r\nIf-Range: \"some-tag\"\r\n", "200 OK", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    const std::string answer = Get("/big.bin", c.headers);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 " + c.status);
    EXPECT_EQ(HeaderLine(answer, "Accept-Ranges"), "bytes");
    if (c.whole_body) {
      EXPECT_EQ(HeaderLine(answer, "Content-Length"), std::to_string(kBigSize));
      EXPECT_TRUE(ServerHarness::Body(answer) == big);
    } else {
      EXPECT_EQ(HeaderLine(answer, "Content-Range"), "bytes */" + std::to_string(kBigSize));
      EXPECT_EQ(ServerHarness::Body(answer), "");
    }
  }
  // The file's own date keeps the range.
  EXPECT_EQ(StatusLine(Get("/big.bin", "Range: bytes=0-9\r\nIf-Range: " + modified + "\r\n")),
            "HTTP/1.1 206 Partial Content");
}

TEST_F(RangesTest, UnchangedFilesAreNotSentAgain) {
  const std::string not_modified = Get("/big.bin", "If-Modified-Since: " + modified + "\r\n");
  // A date equal to the file's gives a bare 304 with only Last-Modified, and a later date also
  // gives 304. An earlier or unreadable date gives the whole file.
  EXPECT_EQ(not_modified, "HTTP/1.1 304 Not Modified\r\nLast-Modified: " + modified + "\r\n\r\n");
  EXPECT_EQ(StatusLine(Get("/big.bin", "If-Modified-Since: Fri, 31 Dec 9998 00:00:00 GMT\r\n")),
            "HTTP/1.1 304 Not Modified");
  const std::string older = Get("/big.bin", "If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT\r\n");
  EXPECT_EQ(StatusLine(older), "HTTP/1.1 200 OK");
  EXPECT_TRUE(ServerHarness::Body(older) == big);
  EXPECT_EQ(StatusLine(Get("/big.bin", "If-Modified-Since: not a date\r\n")), "HTTP/1.1 200 OK");
  // The answers without a body keep the connection usable.
  const std::string two = server.Send(
      "GET /small.txt HTTP/1.1\r\nHost: h\r\nIf-Modified-Since: " + modified +
      "\r\n\r\nGET /small.txt HTTP/1.1\r\nHost: h\r\nRange: bytes=-3\r\n\r\n");
  // The 304 has no body, so the second answer follows directly after it, and its last three bytes
  // are the -3 suffix of small.txt.
  EXPECT_NE(two.find("304 Not Modified"), std::string::npos);
  EXPECT_EQ(two.substr(two.size() - 3), small.substr(small.size() - 3));
}

TEST_F(RangesTest, HeadAndKeptConnectionsCarryOnAfterAPart) {
  // HEAD with a range reports the part's length of 100 bytes but sends none of it.
  const std::string head = Get("/big.bin", "Range: bytes=100-199\r\n", "HEAD");
  EXPECT_EQ(StatusLine(head), "HTTP/1.1 206 Partial Content");
  EXPECT_EQ(HeaderLine(head, "Content-Length"), "100");
  EXPECT_EQ(ServerHarness::Body(head), "");
  // A sent part leaves the next answer on the connection whole and in place.
  const std::string both = server.Send(
      "GET /big.bin HTTP/1.1\r\nHost: h\r\nRange: bytes=30000-\r\n\r\n"
      "GET /big.bin HTTP/1.1\r\nHost: h\r\n\r\n");
  // The first answer is 206, so the first 200 line found belongs to the second answer. Letters in
  // the body cannot imitate it.
  const size_t second = both.find("HTTP/1.1 200 OK");
  ASSERT_NE(second, std::string::npos);
  EXPECT_TRUE(ServerHarness::Body(both.substr(0, second)) == big.substr(30000));
  EXPECT_TRUE(ServerHarness::Body(both.substr(second)) == big);
}

TEST_F(RangesTest, PlainRequestsAndOtherAnswersAreAsBefore) {
  const std::string plain = Get("/big.bin", "");
  // The head is compared whole: a plain request gets no Accept-Ranges line, unlike requests that
  // carry a range.
  EXPECT_EQ(plain.substr(0, plain.find("\r\n\r\n") + 4),
            "HTTP/1.1 200 OK\r\nContent-Type: application/binary\r\nContent-Length: " +
                std::to_string(kBigSize) + "\r\nLast-Modified: " + modified + "\r\n\r\n");
  // A refusal stays a refusal whatever range is asked for.
  EXPECT_EQ(StatusLine(Get("/missing.bin", "Range: bytes=0-9\r\n")).substr(9, 3), "404");
}

// What a download manager does to resume: curl's own range requests.
TEST_F(RangesTest, CurlFetchesAPartAndResumes) {
  // The unique_ptr closes the pipe with pclose. A failed popen leaves it null, so nothing is read
  // and the result is empty.
  auto run = [](const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::array<char, 4096> buf{};
    size_t n;
    while (pipe && (n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
    return out;
  };
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/big.bin";
  EXPECT_TRUE(run("curl -sS -r 1000-1999 " + url) == big.substr(1000, 1000));
  const auto part = server.dir() / "part.bin";
  server.WriteFile("part.bin", big.substr(0, 12345));
  // -C - makes curl resume from the existing 12345 bytes and append the rest, so the file equals
  // big only if the open-ended range is honoured.
  run("curl -sS -C - -o " + part.string() + " " + url);
  EXPECT_TRUE(server.ReadFile("part.bin") == big);
}

// Files answered in part, not at all (unchanged) or refused for their range
// never show in the request log as a whole file sent: plain files write no
// line, as before, and the page requests between them keep theirs.
TEST_F(RangesTest, PartsAndUnchangedFilesAreNotLoggedAsSent) {
  EXPECT_EQ(StatusLine(Get("/big.bin", "Range: bytes=0-99\r\n")), "HTTP/1.1 206 Partial Content");
  EXPECT_EQ(StatusLine(Get("/big.bin", "If-Modified-Since: " + modified + "\r\n")), "HTTP/1.1 304 Not Modified");
  EXPECT_EQ(StatusLine(Get("/big.bin", "Range: bytes=99999-\r\n")).substr(0, 12), "HTTP/1.1 416");
  EXPECT_EQ(StatusLine(Get("/missing.bin", "Range: bytes=0-99\r\n")).substr(0, 12), "HTTP/1.1 404");
  std::string log;
  // Every .log file in logs except signin.log is read.
  for (const auto& entry : std::filesystem::directory_iterator(server.dir() / "logs"))
    if (entry.path().extension() == ".log" && entry.path().filename() != "signin.log")
      log += server.ReadFile("logs/" + entry.path().filename().string());
  // None of the three /big.bin requests (206, 304 and 416) may appear, while the 404 for the
  // missing file must still be logged.
  EXPECT_EQ(log.find("/big.bin"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /missing.bin\" 404"), std::string::npos) << log;
}

}  // namespace
}  // namespace qh::test
