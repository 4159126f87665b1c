#include <gtest/gtest.h>

#include "server/monitor/myip_page.h"

namespace qh {
namespace {

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";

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

TEST(SystemIpPage, RecordWithoutFieldsShowsTheThreeDefaults) {
  std::string body = Body("not detected", "no dynamic host name set.", "");
  EXPECT_EQ(SystemIpAnswer("HTTP/1.1", "{const=dnsaliasconf}", "<FONT face=Arial>", "#FFFFFF"),
            kHead + std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(SystemIpPage, ShowsTheRecordedFieldsInTheRequestsVersion) {
  std::string body = Body("203.0.113.7", "anna.home", "20261212 ok");
  EXPECT_EQ(SystemIpAnswer("HTTP/1.0",
                           "{const=dnsaliasconf}{lastip=203.0.113.7}{dnsentry=anna.home}"
                           "{last status=20261212 ok}",
                           "<FONT face=Arial>", "#FFFFFF"),
            "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
}

}  // namespace
}  // namespace qh
