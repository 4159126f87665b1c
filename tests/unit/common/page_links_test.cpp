/*
 * Checks PageLinks, which turns a "start-count" range text and a list length into page-number
 * links, previous and next image links, and the indexes of the first and last items shown. Each
 * test calls PageLinks with a two-record caption table, a prefix placed before each page number
 * and a base address. It then compares every field of the returned PageLinkSet with markup built
 * by the helpers below. Any change to the HTML that PageLinks writes has to be made in those
 * helpers too.
 */
#include <gtest/gtest.h>

#include "common/support/language.h"
#include "common/html/page_links.h"

namespace qh {
namespace {

class PageLinksTest : public ::testing::Test {
 protected:
  // The alt texts "Prev" and "Next" expected by the helpers below are the text fields of these two
  // captions.
  RecordTable captions_ = {"{name=en_Previous}{text=Prev}", "{name=en_Next}{text=Next}"};
};

// Expected markup of the previous-page image link for a given target address.
std::string Prev(const std::string& address) {
  return "<A HREF=\"" + address + "\"><IMAGE SRC=\"/styles/prev.gif\" border=\"0\" alt=\"Prev\"></A>";
}
std::string Next(const std::string& address) {
  return "<A HREF=\"" + address + "\"><IMAGE SRC=\"/styles/next.gif\" border=\"0\" alt=\"Next\"></A>";
}
// A link to another page: the prefix and the one-based page number with a trailing space, closed
// by "<A>" and a CRLF.
std::string Num(const std::string& address, int n) {
  return "<A HREF=\"" + address + "\"><f>" + std::to_string(n) + " <A>\r\n";
}
// The current page is not a link: the prefix, a font tag and the page number, with nothing after
// it.
std::string Current(int n) { return "<f><font size = \"2\">" + std::to_string(n); }

// Twenty-five items at ten per page make three pages; last is the zero-based index of the last
// item shown. For example "20-10" starts at 20, so last is min(20 + 10, 25) - 1 = 24, and page 3
// is the current one.
TEST_F(PageLinksTest, RangesOfAListOfTwentyFive) {
  struct Case {
    std::string range;
    std::string numbers, previous, next;
    int last, start;
  };
  // Without a dash the count is the whole list but the start still applies: "10" gives last 24 and
  // a previous link to start 0 with count 25. A start too large for an int is read like an
  // unreadable one and becomes 0.
  const Case cases[] = {
      {"0-10", Current(1) + Num("/ph/plist.10-10", 2) + Num("/ph/plist.20-10", 3), "",
       Next("/ph/plist.10-10"), 9, 0},
      {"20-10", Num("/ph/plist.0-10", 1) + Num("/ph/plist.10-10", 2) + Current(3),
       Prev("/ph/plist.10-10"), "", 24, 20},
      // A start between page bounds: the previous page is clamped at 0.
      {"5-10", Current(1) + Num("/ph/plist.10-10", 2) + Num("/ph/plist.20-10", 3),
       Prev("/ph/plist.0-10"), Next("/ph/plist.15-10"), 14, 5},
      // An unreadable start counts as 0.
      {"x-10", Current(1) + Num("/ph/plist.10-10", 2) + Num("/ph/plist.20-10", 3), "",
       Next("/ph/plist.10-10"), 9, 0},
      // An unreadable (or zero) count shows everything on one page.
      {"0-abc", Current(1), "", "", 24, 0},
      {"0-0", Current(1), "", "", 24, 0},
      {"0-", Current(1), "", "", 24, 0},
      {"10", Current(1), Prev("/ph/plist.0-25"), "", 24, 10},
      {"99999999999-10", Current(1) + Num("/ph/plist.10-10", 2) + Num("/ph/plist.20-10", 3), "",
       Next("/ph/plist.10-10"), 9, 0},
  };
  for (const Case& c : cases) {
    // Each link address is the base "/ph/", then "plist." and the range of the target page.
    const PageLinkSet got = PageLinks(captions_, "<f>", "/ph/", c.range, 25);
    EXPECT_EQ(got.numbers, c.numbers) << c.range;
    EXPECT_EQ(got.previous, c.previous) << c.range;
    EXPECT_EQ(got.next, c.next) << c.range;
    EXPECT_EQ(got.last, c.last) << c.range;
    EXPECT_EQ(got.start, c.start) << c.range;
  }
}

// With start 150 and 300 items the current page is 16, so the numbers run from page 6 to page 15
// as links, then 16 as text, and no page after the current one is listed. Page n links to start (n
// - 1) * 10, so page 6 links to plist.50-10.
TEST_F(PageLinksTest, NumbersRunElevenUpToTheCurrentPage) {
  const PageLinkSet got = PageLinks(captions_, "<f>", "/a/", "150-10", 300);
  std::string want;
  for (int n = 6; n <= 15; ++n) want += Num("/a/plist." + std::to_string((n - 1) * 10) + "-10", n);
  EXPECT_EQ(got.numbers, want + Current(16));
  EXPECT_EQ(got.previous, Prev("/a/plist.140-10"));
  EXPECT_EQ(got.next, Next("/a/plist.160-10"));
  // 150 + 10 - 1.
  EXPECT_EQ(got.last, 159);
}

// With no items, last is start 0 plus nothing minus 1, that is -1, and only page 1 is shown,
// whether the count is readable or not.
TEST_F(PageLinksTest, EmptyListsAndStartsPastTheEnd) {
  for (const char* range : {"0-10", "0-x"}) {
    const PageLinkSet empty = PageLinks(captions_, "<f>", "/a/", range, 0);
    EXPECT_EQ(empty.numbers, Current(1)) << range;
    EXPECT_EQ(empty.previous + empty.next, "") << range;
    EXPECT_EQ(empty.last, -1) << range;
  }
  // A start at the int maximum does not wrap to a negative index: the previous link goes back one
  // count to 2147483637, the page number is 2147483647 / 10 + 1 = 214748365, and last is held at
  // item 4, the final one.
  const PageLinkSet past = PageLinks(captions_, "<f>", "/a/", "2147483647-10", 5);
  EXPECT_EQ(past.previous, Prev("/a/plist.2147483637-10"));
  EXPECT_EQ(past.next, "");
  EXPECT_EQ(past.last, 4);
  EXPECT_EQ(past.numbers, Current(214748365));
}

// Link targets percent-encode the base address: the double quote becomes %22, < becomes %3C and >
// becomes %3E, so the address cannot end the HREF attribute. With two items and a count of one,
// the next link points to start 1.
TEST_F(PageLinksTest, BaseAddressIsEscaped) {
  const PageLinkSet got = PageLinks(captions_, "", "/a\"<b>/", "0-1", 2);
  EXPECT_EQ(got.next, Next("/a%22%3Cb%3E/plist.1-1"));
}

}  // namespace
}  // namespace qh
