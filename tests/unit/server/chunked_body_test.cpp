#include "server/http/chunked_body.h"

#include <gtest/gtest.h>

#include <string>

namespace qh {
namespace {

using Step = ChunkedBody::Step;

struct Outcome {
  Step step;
  std::string body;
  std::string left;  // what stays for the next request
};

// Feeds the bytes in pieces of `piece` bytes, as reads would bring them.
Outcome Decode(const std::string& bytes, std::size_t piece, std::uint64_t limit = 1000) {
  ChunkedBody decoder(limit);
  Outcome out{Step::kMore, {}, {}};
  std::string pending;
  for (std::size_t at = 0; at < bytes.size() && out.step == Step::kMore; at += piece) {
    pending += bytes.substr(at, piece);
    out.step = decoder.Take(pending, out.body);
  }
  out.left = pending;
  return out;
}

// Every way a read can split the bytes gives the same body and leaves the
// same bytes behind.
TEST(ChunkedBodyTest, DecodesWhateverTheReadsSplit) {
  const std::string bytes =
      "4;ext=\"x\"\r\nWiki\r\nA \t;e\r\npedia in\r\n\r\n0\r\nExpires: never\r\nX: y\r\n\r\nGET /next";
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    const Outcome out = Decode(bytes, piece);
    ASSERT_EQ(out.step, Step::kDone) << piece;
    EXPECT_EQ(out.body, "Wikipedia in\r\n") << piece;
    EXPECT_EQ(std::string("GET /next").rfind(out.left, 0), 0u) << piece;
  }
  EXPECT_EQ(Decode(bytes, bytes.size()).left, "GET /next");
}

TEST(ChunkedBodyTest, RefusesWhatAnotherReaderCouldFrameDifferently) {
  struct Case {
    std::string bytes;
    Step step;
  } cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", Step::kDone},
      {"5\nhello\r\n0\r\n\r\n", Step::kBad},            // a size line ending in LF alone
      {"5\r\nhelloX\r\n0\r\n\r\n", Step::kBad},         // more data than its size
      {"5\r\nhello\n0\r\n\r\n", Step::kBad},            // data ending in LF alone
      {"\r\nhello\r\n", Step::kBad},                    // no size
      {"+5\r\nhello\r\n", Step::kBad},
      {"0x5\r\nhello\r\n", Step::kBad},
      {"5 x\r\nhello\r\n", Step::kBad},                 // junk after the size
      {"5\r\nhello\r\n0\r\nX: a\rb\r\n\r\n", Step::kBad},  // a CR inside a trailer line
      {"10000000000000000\r\n", Step::kBad},            // seventeen digits
      {"3e9\r\n", Step::kTooLarge},                     // one chunk past the limit
      {"1f4\r\n" + std::string(500, 'a') + "\r\n1f5\r\n", Step::kTooLarge},  // the sum past it
      {"3e8\r\n" + std::string(1000, 'a') + "\r\n0\r\n\r\n", Step::kDone},  // exactly the limit
      {"5\r\n" + std::string(5000, ' '), Step::kBad},   // a size line without end
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decode(c.bytes, c.bytes.size()).step, c.step) << c.bytes.substr(0, 40);
}

}  // namespace
}  // namespace qh
