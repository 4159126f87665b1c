// The message symbols of templates and /online against the real server, with
// the notes board installed and a message store on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "common/password.h"
#include "server_harness.h"

namespace qh::test {
namespace {

// "yyyymmddhhnnss" in local time, seconds_ago back.
std::string StampAgo(int seconds_ago) {
  std::time_t t = std::time(nullptr) - seconds_ago;
  struct tm tm {};
  localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
  return text;
}

class MessageViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.WriteFile("settings/user.db.txt",
                     "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}{roomlast=" +
                         StampAgo(30) + "}\r\n"
                         "{user=bob}{password=" + HashPassword("Plain") + "}{groups=friends}{roomlast=" +
                         StampAgo(120) + "}\r\n"
                         "{user=<i>kim</i>}{password=x}{roomlast=" + StampAgo(20) + "}\r\n");
    server.WriteFile("www/summary.htt", "[@:SYS.MESSAGES:@]\r\n@:SYS.LASTMESSAGE:@");
    for (const char* name : {"X000000.txt", "X000001.txt", "X000002.txt"}) {
      Unread(std::string("msg/ann/") + name, "{from=bob}{title=<script>alert(1)</script>}\r\nhi\r\n");
    }
    Unread("msg/bob/X000000.txt", "{from=carl}{title=for bob only}\r\nsecret\r\n");
  }
  void Unread(const std::string& relative, const std::string& bytes) {
    server.WriteFile(relative, bytes);
    ASSERT_EQ(::chmod((server.dir() / relative).c_str(), 0444), 0);
  }
  std::string Summary(const std::string& headers = "") { return server.Body(server.Get("/summary.htt", headers)); }

  ServerHarness server;
};

TEST_F(MessageViewerTest, OwnersSeeTheirUnreadCountAndNewestMessageEscaped) {
  server.Start();
  const std::string page = Summary(BasicAuth("ann", "Secret"));
  EXPECT_EQ(page.rfind("[New messages [3]  ]", 0), 0u) << page;
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;<A HREF=\"/mobilemsg/index\">"), std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("for bob only"), std::string::npos);
  // The link of every summary leads to a page of the installed notes board.
  EXPECT_EQ(server.Get("/mobilemsg/index", BasicAuth("ann", "Secret")).rfind("HTTP/1.0 200", 0), 0u);
}

TEST_F(MessageViewerTest, ClaimingANameWithoutItsPasswordShowsNothingOfItsFolder) {
  server.Start();
  for (const std::string& headers : {BasicAuth("bob", "wrong"), BasicAuth("BOB", "x"), std::string()}) {
    const std::string page = Summary(headers);
    EXPECT_EQ(page.rfind("[No new messages]", 0), 0u) << page;
    EXPECT_EQ(page.find("for bob only"), std::string::npos) << page;
  }
  EXPECT_NE(Summary(BasicAuth("bob", "Plain")).find("for bob only"), std::string::npos);
}

TEST_F(MessageViewerTest, WithoutPlugInsTheSummarySaysTheBoardIsNotInstalled) {
  server.Start("-p");
  const std::string page = Summary(BasicAuth("ann", "Secret"));
  EXPECT_NE(page.find("The message board is not installed.</center>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<TABLE"), std::string::npos);
}

TEST_F(MessageViewerTest, OnlineListsUsersSeenInARoomWithinAMinute) {
  server.Start();
  const std::string answer = server.Get("/online");
  const std::string names = "ann\r\n&lt;i&gt;kim&lt;/i&gt;\r\n";
  EXPECT_EQ(answer, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(names.size()) + "\r\n\r\n" + names);
  std::string log;
  for (auto& e : std::filesystem::directory_iterator(server.dir() / "logs"))
    log += server.ReadFile("logs/" + e.path().filename().string());
  EXPECT_EQ(log.find("/online"), std::string::npos) << log;
}

}  // namespace
}  // namespace qh::test
