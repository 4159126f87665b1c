// /cmd/publish and /myip through the real server's routes.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/access/password.h"
#include "server_harness.h"

namespace qh::test {
namespace {

// root signs in as administrator through the groups=admin field of the user file written before
// Start.
TEST(PublishRoute, AFolderBecomesARecordFormAnythingElseThePublisherPage) {
  ServerHarness server;
  server.WriteFile("settings/user.db.txt",
                   "{user=root}{password=" + HashPassword("x") + "}{groups=admin}\r\n");
  server.WriteFile("content/Summer/a.txt", "a");
  server.Start();
  const std::string admin = BasicAuth("root", "x");
  const std::string folder = (server.dir() / "content/Summer").string();
  // A path that names an existing folder, together with an ftype, answers with a form that posts
  // to /cmd/defaultform and shows the folder's name.
  const std::string form = server.Body(server.Get("/cmd/publish?path=" + folder + "&ftype=album", admin));
  EXPECT_NE(form.find("action=\"/cmd/defaultform\""), std::string::npos) << form;
  EXPECT_NE(form.find("Summer"), std::string::npos);
  // Without a path, the publisher page itself comes back and asks for one.
  EXPECT_NE(server.Body(server.Get("/cmd/publish", admin)).find("you must select a path"),
            std::string::npos);
  // The publisher page goes out whole, with the no-cache lines.
  const std::string missing = server.Get("/cmd/publish?path=/no/such/x%3Cb%3E", admin);
  const std::string body = server.Body(missing);
  // The percent-encoded path arrives as x<b> and must be shown escaped, not as markup.
  EXPECT_NE(body.find("does not exist /no/such/x&lt;b&gt;"), std::string::npos);
  // The answer is compared byte for byte, so an added or reordered header fails here.
  EXPECT_EQ(missing, "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) +
                         "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n" + body);
  // Only administrators, and never from another site's page.
  EXPECT_EQ(server.Get("/cmd/publish?path=" + folder).rfind("HTTP/1.0 401", 0), 0u);
  // admin already ends in CRLF, so the Origin line follows as its own header. Valid credentials do
  // not lift the 403.
  EXPECT_EQ(server.Get("/cmd/publish?path=" + folder, admin + "Origin: http://evil.example\r\n")
                .rfind("HTTP/1.0 403", 0),
            0u);
}

TEST(MyIpRoute, ShowsTheDefaultsWithoutNoCacheLinesInTheRequestsVersion) {
  ServerHarness server;
  server.Start();
  for (const auto& [version, closing] : {std::pair<std::string, std::string>{"HTTP/1.0", ""},
                                         {"HTTP/1.1", "Connection: close\r\n"}}) {
    // Both versions ask for Connection: close, but only the HTTP/1.1 answer echoes it. Neither
    // answer carries the no-cache lines.
    const std::string answer =
        server.Send("GET /myip " + version + "\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string body = server.Body(answer);
    EXPECT_EQ(answer, version + " 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n" + closing + "\r\n" + body);
    EXPECT_NE(body.find("not detected"), std::string::npos);
    EXPECT_NE(body.find("no dynamic host name set."), std::string::npos);
  }
}

}  // namespace
}  // namespace qh::test
