/*
 * SystemIpReply builds the System IP page from a record's lastip, dnsentry and "last status"
 * fields, using the font tag and background colour it is given. Absent fields fall back to "not
 * detected", a no-host-name note and an empty status. In both cases the reply is a cacheable HTML
 * page.
 */
#include <gtest/gtest.h>

#include "server/monitor/myip_page.h"

namespace qh {
namespace {

// Rebuilds the exact expected markup, with the three values placed in order.
std::string Body(const std::string& lastip, const std::string& dnsentry,
                 const std::string& status) {
  return "<HTML><HEAD><FONT face=Arial><TITLE>System IP</TITLE></HEAD>\r\n"
         "<BODY bgcolor=\"#FFFFFF\" >"
         "<center><table border=\"0\" cellpadding=\"5\" cellspacing=\"5\">"
         "<tr><td><FONT face=Arial> Your System IP address is </td><td><FONT face=Arial>" +
         lastip +
         "<BR></td></tr>"
         "<tr><td><FONT face=Arial> This is mapped to Dynamic Host Name </td><td><FONT "
         "face=Arial>" +
         dnsentry +
         "<BR></td></tr>"
         "<tr><td><FONT face=Arial> Last Update </td><td><FONT face=Arial>" +
         status + "<BR></td></tr> </BODY></HTML>\r\n";
}

TEST(SystemIpPage, ShowsTheRecordedFieldsOrTheirDefaultsAsACachedPage) {
  struct Case {
    std::string record;
    std::string body;
  } cases[] = {
      {"{const=dnsaliasconf}", Body("not detected", "no dynamic host name set.", "")},
      {"{const=dnsaliasconf}{lastip=203.0.113.7}{dnsentry=anna.home}{last status=20261212 ok}",
       Body("203.0.113.7", "anna.home", "20261212 ok")},
  };
  for (const Case& c : cases) {
    const Reply reply = SystemIpReply(c.record, "<FONT face=Arial>", "#FFFFFF");
    EXPECT_EQ(reply.kind, Reply::Kind::kPage);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(reply.content_type.view(), kHtmlContentType);
    // The page may be cached, unlike pages that set no_cache.
    EXPECT_FALSE(reply.no_cache);
  }
}

}  // namespace
}  // namespace qh
