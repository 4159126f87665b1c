/*
 * Tests ComesFromAnotherSite, which decides from Sec-Fetch-Site, Origin and Referer whether a
 * request started on a site other than the one in its Host header. The first of the three headers
 * that is present decides. A request with none of them is taken as not coming from a browser, and
 * so not foreign.
 */
#include "server/access/request_origin.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

struct Case {
  const char* host;  // the Host header
  bool secure;       // reached over TLS
  // The browser's Sec-Fetch-Site header, where empty means absent.
  const char* sec_fetch_site;
  const char* origin;
  const char* referer;
  // The expected answer: true when the request counts as coming from another site.
  bool foreign;
};

// What a browser says about where a request began, against the site it reached.
TEST(RequestOrigin, OnlyThisSitesOwnPagesAndTheVisitorHimselfCount) {
  // Only same-origin and none pass, in any letter case, and same-site is foreign even with a
  // matching Origin. Origin must match the scheme given by secure, the host without regard to
  // case, and the port, with 80 for http standing in when one side leaves it out. "null", user
  // info or a longer host fails, and an empty Host matches nothing. Referer is read only when
  // Origin is empty, and then only its scheme, host and port count.
  const Case cases[] = {
      // Sec-Fetch-Site decides when it is there.
      {"home.example:8080", false, "same-origin", "", "", false},
      {"home.example:8080", false, "none", "", "", false},
      {"home.example:8080", false, "Same-Origin", "", "", false},
      {"home.example:8080", false, "same-site", "", "", true},
      {"home.example:8080", false, "same-site", "http://home.example:8080", "", true},
      {"home.example:8080", false, "cross-site", "", "", true},
      {"home.example:8080", false, "anything-else", "", "", true},
      // Without it, Origin must name scheme, host and port exactly.
      {"home.example:8080", false, "", "http://home.example:8080", "", false},
      {"home.example:8080", false, "", "http://HOME.Example:8080", "", false},
      {"home.example:8080", false, "", "http://home.example:8081", "", true},
      {"home.example:8080", false, "", "https://home.example:8080", "", true},
      {"home.example:8080", false, "", "http://home.example", "", true},
      {"home.example:8080", false, "", "http://evil.example", "", true},
      {"home.example:8080", false, "", "null", "", true},
      {"home.example:8080", false, "", "http://home.example:8080.evil.example", "", true},
      {"home.example:8080", false, "", "http://user@home.example:8080", "", true},
      {"home.example", false, "", "http://home.example:80", "", false},
      {"home.example:80", false, "", "http://home.example", "", false},
      {"home.example", true, "", "https://home.example", "", false},
      {"home.example", true, "", "http://home.example", "", true},
      {"home.example:8443", true, "", "https://home.example:8443", "", false},
      {"[::1]:8080", false, "", "http://[::1]:8080", "", false},
      {"[::1]:8080", false, "", "http://[::2]:8080", "", true},
      {"", false, "", "http://home.example", "", true},
      // Origin first, then Referer.
      {"home.example:8080", false, "", "http://evil.example", "http://home.example:8080/", true},
      {"home.example:8080", false, "", "", "http://home.example:8080/usr/prefs.htt?x=1", false},
      {"home.example:8080", false, "", "", "http://home.example:8080", false},
      {"home.example:8080", false, "", "", "http://home.example:9090/page.html", true},
      {"home.example:8080", false, "", "", "ftp://home.example:8080/", true},
      {"home.example:8080", false, "", "", "/relative/page.html", true},
      // Nothing said: not a browser.
      {"home.example:8080", false, "", "", "", false},
      {"", false, "", "", "", false},
  };
  for (const Case& c : cases) {
    Request request;
    request.host = c.host;
    request.secure = c.secure;
    request.sec_fetch_site = c.sec_fetch_site;
    request.origin = c.origin;
    request.referer = c.referer;
    // The message repeats the case's headers so that a failing case can be found.
    EXPECT_EQ(ComesFromAnotherSite(request), c.foreign)
        << "Host " << c.host << (c.secure ? " (TLS)" : "") << ", Sec-Fetch-Site " << c.sec_fetch_site
        << ", Origin " << c.origin << ", Referer " << c.referer;
  }
}

}  // namespace
}  // namespace qh
