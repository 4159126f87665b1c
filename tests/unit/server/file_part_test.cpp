/*
 * Checks how a file reply is chosen from request headers. It covers parsing HTTP dates, picking a
 * whole file, one byte range, an unsatisfiable range or a conditional answer with ChooseFilePart,
 * and whether FileReplyStatus names the same status that WriteReply puts on the wire. Cases are
 * tables run in a loop, and each failure is tagged with its inputs.
 */
#include "server/http/file_part.h"

#include <gtest/gtest.h>

#include "server/http/answers.h"
#include "server/http/reply_writer.h"

namespace qh {
namespace {

TEST(HttpDateTest, ReadsAllThreeFormsAndRefusesTheRest) {
  constexpr std::time_t kWant = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), kWant);
  // The two-digit year form must reach the same moment as the full form, so "94" is read as 1994.
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), kWant);
  EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), kWant);
  // Round trip: HttpDate's own output, padded with spaces, parses back to the same time, so
  // surrounding blanks are ignored.
  EXPECT_EQ(ParseHttpDate(" " + HttpDate(kWant) + " "), kWant);
  // Each of these fails one rule: empty, no date at all, no GMT, unknown month, day 32, hour 25,
  // trailing text, or an entity tag where a date belongs.
  for (const char* bad : {"", "yesterday", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Xyz 1994 08:49:37 GMT",
                          "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
                          "Sun, 06 Nov 1994 08:49:37 GMT trailing", "\"an-entity-tag\""})
    EXPECT_FALSE(ParseHttpDate(bad)) << bad;
}

// A suffix range counts from the end: "bytes=-3" on 10 bytes gives first 10 - 3 = 7 and length 3,
// and "bytes=5-" past the end is cut to 10 - 5 = 5 bytes.
TEST(FilePartTest, RangesAgainstTheFileSize) {
  using K = FilePart::Kind;
  struct Case {
    const char* range;
    std::uint64_t size;
    K kind;
    std::uint64_t first, length;
  };
  const Case cases[] = {
      {"bytes=0-0", 10, K::kRange, 0, 1},
      {"bytes=2-", 10, K::kRange, 2, 8},
      {"bytes=-3", 10, K::kRange, 7, 3},
      {"bytes=-30", 10, K::kRange, 0, 10},       // a suffix longer than the file: all of it
      {"bytes=5-99999999999999999999999", 10, K::kRange, 5, 5},  // past the end: to the end
      {"BYTES = 1-2", 10, K::kWhole, 0, 0},      // a space before '=' is no unit we know
      {"Bytes=1 - 2", 10, K::kRange, 1, 2},
      {"bytes=10-", 10, K::kUnsatisfiable, 0, 0},
      {"bytes=99999999999999999999-", 10, K::kUnsatisfiable, 0, 0},
      {"bytes=-0", 10, K::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, K::kUnsatisfiable, 0, 0},  // an empty file has no byte to give
      {"bytes=-5", 0, K::kUnsatisfiable, 0, 0},
      {"bytes=3-2", 10, K::kWhole, 0, 0},        // malformed ranges are ignored
      {"bytes=-", 10, K::kWhole, 0, 0},
      {"bytes=1-2x", 10, K::kWhole, 0, 0},
      {"bytes=--1", 10, K::kWhole, 0, 0},
      {"bytes=0-1,4-5", 10, K::kWhole, 0, 0},
      {"lines=0-1", 10, K::kWhole, 0, 0},
  };
  for (const Case& c : cases) {
    // The fields are range, If-Range, If-Modified-Since, file size, modification time and
    // If-Unmodified-Since, in the order the next test spells out.
    const FilePart part = ChooseFilePart({c.range, "", "", c.size, 1000, ""});
    EXPECT_EQ(part.kind, c.kind) << c.range;
    EXPECT_EQ(part.first, c.first) << c.range;
    EXPECT_EQ(part.length, c.length) << c.range;
  }
}

TEST(FilePartTest, ConditionsOnTheModificationTime) {
  using K = FilePart::Kind;
  const std::time_t modified = 1700000000;
  const std::string same = HttpDate(modified), later = HttpDate(modified + 60),
                    earlier = HttpDate(modified - 1);
  struct Case {
    std::string range, if_range, if_modified_since;
    std::time_t modified;
    K kind;
    // The default lets the five-field cases leave If-Unmodified-Since unset.
    std::string if_unmodified_since = "";
  };
  const Case cases[] = {
      // A change after If-Unmodified-Since refuses before ranges and 304 are asked.
      {"", "", "", modified, K::kChangedSince, earlier},
      {"bytes=0-1", "", same, modified, K::kChangedSince, earlier},
      {"bytes=0-1", "", "", modified, K::kRange, same},
      {"", "", "", modified, K::kWhole, "garbage"},
      {"", "", "", 0, K::kWhole, earlier},
      {"", "", same, modified, K::kNotModified},
      {"", "", later, modified, K::kNotModified},
      {"", "", earlier, modified, K::kWhole},
      {"", "", "garbage", modified, K::kWhole},
      {"", "", same, 0, K::kWhole},  // no Last-Modified sent: nothing to compare
      {"bytes=0-1", "", same, modified, K::kNotModified},
      {"bytes=0-1", same, "", modified, K::kRange},
      {"bytes=0-1", later, "", modified, K::kWhole},    // If-Range wants an exact match
      {"bytes=0-1", "\"tag\"", "", modified, K::kWhole},  // we give no entity tags
      {"bytes=0-1", same, "", 0, K::kWhole},
      {"bytes=99-", earlier, "", modified, K::kWhole},  // changed file: whole, not 416
  };
  for (const Case& c : cases) {
    // The file size is fixed at 10 bytes, so "bytes=99-" can only be satisfied when the range is
    // dropped.
    const FilePart part = ChooseFilePart(
        {c.range, c.if_range, c.if_modified_since, 10, c.modified, c.if_unmodified_since});
    EXPECT_EQ(part.kind, c.kind) << c.range << " | " << c.if_range << " | " << c.if_modified_since
                                 << " | " << c.if_unmodified_since;
  }
}

// The request log names the status a file answer goes out with; the reply
// writer chooses it from the same lines.
TEST(FilePartTest, TheStatusOfAFileAnswerIsTheOneWritten) {
  // The file's time matches the known date, so HttpDate(kModified) is an exact match and kModified
  // - 60 is a minute earlier.
  constexpr std::time_t kModified = 784111777;
  struct Case {
    std::string method, range, if_range, if_modified_since, status;
  };
  const Case cases[] = {
      {"GET", "", "", "", "200"},
      {"GET", "bytes=0-9", "", "", "206"},
      {"GET", "bytes=0-9,20-29", "", "", "200"},  // several ranges: the whole file
      {"GET", "bytes=100-", "", "", "416"},
      {"GET", "", "", HttpDate(kModified), "304"},
      {"GET", "", "", HttpDate(kModified - 60), "200"},
      {"GET", "bytes=0-9", HttpDate(kModified - 60), "", "200"},  // changed since: whole
      {"GET", "bytes=0-9", HttpDate(kModified), "", "206"},
      {"POST", "bytes=0-9", "", HttpDate(kModified), "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " [" + c.range + "] [" + c.if_range + "] [" + c.if_modified_since + "]");
    Request request;
    request.method = c.method;
    request.version = "HTTP/1.1";
    request.range = c.range;
    request.if_range = c.if_range;
    request.if_modified_since = c.if_modified_since;
    Reply reply;
    reply.kind = Reply::Kind::kFile;
    reply.file_size = 100;
    reply.modified = kModified;
    EXPECT_EQ(FileReplyStatus(reply, request), c.status);
    const WireAnswer wire = WriteReply(std::move(reply), request, ConnectionAfter::kKeepOpen);
    // Bytes 9 to 11 of the head are the status code, just after the nine characters of "HTTP/1.x
    // ".
    EXPECT_EQ(wire.head.substr(9, 3), c.status);
  }
}

}  // namespace
}  // namespace qh
