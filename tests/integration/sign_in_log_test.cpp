// Failed sign-ins against the real server: one log line each, web and FTP alike,
// in the form the fail2ban filter reads, and never the password.
#include <gtest/gtest.h>

#include "common/access/password.h"
#include "server_harness.h"

namespace qh::test {
namespace {

TEST(SignInLog, EveryFailedSignInIsOneLineWithoutThePassword) {
  ServerHarness server;
  server.WriteFile("content/family/page.html", "family page");
  server.WriteFile("settings/virtual.db.txt",
                   "{virtual=family}{directory=" + (server.dir() / "content/family").string() +
                       "}{groups=family}{users=}{default=deny}{type=folder}\r\n");
  server.WriteFile("settings/user.db.txt",
                   "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n");
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/family/page.html", BasicAuth("ann", "Secret"))), "family page");
  server.Get("/family/page.html", BasicAuth("ann", "guess1"));
  server.Get("/family/page.html", BasicAuth("nobody", "guess2"));
  server.Get("/family/page.html", BasicAuth("evil\" from 10.9.9.9", "guess3"));
  const std::string log = server.ReadFile("logs/signin.log");
  EXPECT_NE(log.find("qhservice: sign-in failed for user \"ann\" from 127.0.0.1\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("qhservice: sign-in failed for user \"nobody\" from 127.0.0.1\n"),
            std::string::npos);
  // A name cannot forge the address the line ends with.
  EXPECT_NE(log.find("for user \"evil\\x22 from 10.9.9.9\" from 127.0.0.1\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("guess"), std::string::npos);
  EXPECT_EQ(log.find("Secret"), std::string::npos);
}

}  // namespace
}  // namespace qh::test
