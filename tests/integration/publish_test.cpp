// /cmd/publish and /myip through the real server's routes.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/access/password.h"
#include "server_harness.h"

namespace qh::test {
namespace {

TEST(PublishRoute, AFolderBecomesARecordFormAnythingElseThePublisherPage) {
  ServerHarness server;
  server.WriteFile("settings/user.db.txt",
                   "{user=root}{password=" + HashPassword("x") + "}{groups=admin}\r\n");
  server.WriteFile("content/Summer/a.txt", "a");
  server.Start();
  const std::string admin = BasicAuth("root", "x");
  const std::string folder = (server.dir() / "content/Summer").string();
  const std::string form = server.Body(server.Get("/cmd/publish?path=" + folder + "&ftype=album", admin));
  EXPECT_NE(form.find("action=\"/cmd/defaultform\""), std::string::npos) << form;
  EXPECT_NE(form.find("Summer"), std::string::npos);
  EXPECT_NE(server.Body(server.Get("/cmd/publish", admin)).find("you must select a path"),
            std::string::npos);
  EXPECT_NE(server.Body(server.Get("/cmd/publish?path=/no/such/x%3Cb%3E", admin))
                .find("does not exist /no/such/x&lt;b&gt;"),
            std::string::npos);
  // Only administrators, and never from another site's page.
  EXPECT_EQ(server.Get("/cmd/publish?path=" + folder).rfind("HTTP/1.0 401", 0), 0u);
  EXPECT_EQ(server.Get("/cmd/publish?path=" + folder, admin + "Origin: http://evil.example\r\n")
                .rfind("HTTP/1.0 403", 0),
            0u);
}

TEST(MyIpRoute, ShowsTheDefaultsWithoutNoCacheLines) {
  ServerHarness server;
  server.Start();
  const std::string answer = server.Get("/myip");
  EXPECT_EQ(answer.rfind("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ", 0), 0u);
  EXPECT_EQ(answer.find("Pragma"), std::string::npos);
  EXPECT_NE(answer.find("not detected"), std::string::npos);
  EXPECT_NE(answer.find("no dynamic host name set."), std::string::npos);
}

}  // namespace
}  // namespace qh::test
