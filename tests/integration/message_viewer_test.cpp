// The message symbols of templates and /online against the real server, with
// the notes board installed and a message store on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "common/image/jpeg_codec.h"
#include "common/access/password.h"
#include "common/image/rgb_image.h"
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
    // The first line of the page holds the unread count and the rest the newest message, so tests
    // can check the count with a prefix match.
    server.WriteFile("www/summary.htt", "[@:SYS.MESSAGES:@]\r\n@:SYS.LASTMESSAGE:@");
    // Three messages for ann, each with script markup in its title, give a count of 3 and a title
    // that must come out escaped.
    for (const char* name : {"X000000.txt", "X000001.txt", "X000002.txt"}) {
      Unread(std::string("msg/ann/") + name, "{from=bob}{title=<script>alert(1)</script>}\r\nhi\r\n");
    }
    // Only bob's folder has this title, so finding it on any page other than bob's own means his
    // folder leaked.
    Unread("msg/bob/X000000.txt", "{from=carl}{title=for bob only}\r\nsecret\r\n");
  }
  // Writes the file, then sets mode 0444. A failed ASSERT here returns from this helper only, and
  // SetUp carries on.
  void Unread(const std::string& relative, const std::string& bytes) {
    server.WriteFile(relative, bytes);
    ASSERT_EQ(::chmod((server.dir() / relative).c_str(), 0444), 0);
  }
  // Returns only the body of /summary.htt; the headers argument carries the credentials.
  std::string Summary(const std::string& headers = "") { return server.Body(server.Get("/summary.htt", headers)); }

  ServerHarness server;
};

// ann's summary starts with a count of 3. Her newest title is escaped and followed by the board
// link, and bob's title never appears.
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
  // A wrong password, the name in another case, and no credentials at all must each read as
  // nobody. After the loop, the right password shows bob's title.
  for (const std::string& headers : {BasicAuth("bob", "wrong"), BasicAuth("BOB", "x"), std::string()}) {
    const std::string page = Summary(headers);
    EXPECT_EQ(page.rfind("[No new messages]", 0), 0u) << page;
    EXPECT_EQ(page.find("for bob only"), std::string::npos) << page;
  }
  EXPECT_NE(Summary(BasicAuth("bob", "Plain")).find("for bob only"), std::string::npos);
}

TEST_F(MessageViewerTest, WithoutPlugInsTheSummarySaysTheBoardIsNotInstalled) {
  // Started with -p, the server must say the board is not installed instead of drawing the message
  // table.
  server.Start("-p");
  const std::string page = Summary(BasicAuth("ann", "Secret"));
  EXPECT_NE(page.find("The message board is not installed.</center>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<TABLE"), std::string::npos);
}

// The roomlast stamps are 30, 120 and 20 seconds old, so ann and kim are expected and bob is not.
// kim's markup is escaped, which gives a body of 5 + 24 = 29 bytes for Content-Length. A request
// for /online must also leave no trace in the logs.
TEST_F(MessageViewerTest, OnlineListsUsersSeenInARoomWithinAMinute) {
  server.Start();
  const std::string answer = server.Get("/online");
  const std::string names = "ann\r\n&lt;i&gt;kim&lt;/i&gt;\r\n";
  EXPECT_EQ(answer, "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                        std::to_string(names.size()) + "\r\n\r\n" + names);
  std::string log;
  for (auto& e : std::filesystem::directory_iterator(server.dir() / "logs"))
    log += server.ReadFile("logs/" + e.path().filename().string());
  EXPECT_EQ(log.find("/online"), std::string::npos) << log;
}

// An album folder with eleven identical JPEGs, a GIF with markup in its name, four files that must
// not be listed, and two subfolders. 11 + 1 + 2 = 14 entries.
class MobileFolderPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string photos = (server.dir() / "content/photos").string();
    server.WriteFile("settings/virtual.db.txt",
                     "{virtual=photos}{directory=" + photos + "}{type=album}{default=allow}\r\n");
    RgbImage image;
    ASSERT_TRUE(image.Allocate(400, 300));
    for (int y = 0; y < 300; ++y) {
      // Each row holds 400 pixels of three bytes. x ^ y, cut to its low 8 bits, gives the JPEG
      // varied content to encode.
      for (int x = 0; x < 400 * 3; ++x) image.Row(y)[x] = static_cast<uint8_t>(x ^ y);
    }
    ASSERT_TRUE(EncodeJpeg(image, 80, jpeg));
    for (int i = 1; i <= 11; ++i) server.WriteFile("content/photos/p" + std::to_string(i) + ".jpg", jpeg);
    server.WriteFile("content/photos/my <b>&pic.gif", "gif");
    for (const char* other : {"p1.jpg.xix.jpg", "p1.jpg.X32.JPG", "notes.txt", "Thumbs.db"})
      server.WriteFile(std::string("content/photos/") + other, "x");
    server.WriteFile("content/photos/2004/a.jpg", jpeg);
    server.WriteFile("content/photos/<sub>/a.jpg", jpeg);
  }
  std::string Get(const std::string& target) const {
    // The phone User-Agent is what makes these requests get the mobile XML page checked below.
    return server.Get(target, "User-Agent: Phone UP.Browser/6.2\r\n");
  }
  static int Count(const std::string& text, const std::string& part) {
    // Moving on by one character counts overlapping matches, so "aa" is found twice in "aaa".
    int n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
  }

  std::string jpeg;
  ServerHarness server;
};

TEST_F(MobileFolderPageTest, PhonesGetTenOfTheKeptEntriesWithAccessKeysOnPictures) {
  server.Start();
  const std::string answer = Get("/photos/");
  ASSERT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
  const std::string page = server.Body(answer);
  EXPECT_EQ(page.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
  EXPECT_NE(page.find("(1-10 of 14)</p>"), std::string::npos) << page;
  EXPECT_EQ(Count(page, "<p><a"), 10);
  // Only pictures get access keys, counted from 1 on the page.
  const int pictures = 10 - Count(page, "<p><a  class=\"read\" HREF=");
  EXPECT_EQ(Count(page, "accesskey="), pictures);
  EXPECT_NE(page.find("accesskey=\"" + std::to_string(pictures) + "\""), std::string::npos);
  EXPECT_EQ(page.find(".xix.jpg"), std::string::npos);
  EXPECT_EQ(page.find("notes.txt"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<sub>"), std::string::npos);
  EXPECT_NE(page.find("</br></span></BODY></HTML>\r\n"), std::string::npos);

  // plist.10-10 must give the last four entries, 11-14, after the ten on the first page.
  const std::string second = server.Body(Get("/photos/plist.10-10"));
  EXPECT_NE(second.find("(11-14 of 14)</p>"), std::string::npos) << second;
  const std::string all = page + second;
  // The GIF's link percent-encodes its name and adds .x32.jpg, while its visible text is
  // HTML-escaped. The folder named <sub> is treated the same way.
  EXPECT_NE(all.find("href=\"/photos/my%20%3Cb%3E%26pic.gif.x32.jpg\">"), std::string::npos) << all;
  EXPECT_NE(all.find(" my &lt;b&gt;&amp;pic.gif("), std::string::npos);
  EXPECT_NE(all.find("<p><a  class=\"read\" HREF=\"/photos/%3Csub%3E/plist.0-10\">&lt;sub&gt;</a></p>"),
            std::string::npos);
  EXPECT_NE(all.find("<p><a  class=\"read\" HREF=\"/photos/2004/plist.0-10\">2004</a></p>"),
            std::string::npos);
}

TEST_F(MobileFolderPageTest, PictureLinksLeadToTheirThumbnail) {
  server.Start();
  // Asking for a picture name with .x32.jpg added must return a JPEG image, while the plain name
  // still returns the stored bytes unchanged.
  const std::string answer = Get("/photos/p2.jpg.x32.jpg");
  ASSERT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find("Content-Type: image/jpeg"), std::string::npos);
  // The picture itself is still sent as it is.
  EXPECT_EQ(server.Body(Get("/photos/p2.jpg")), jpeg);
}

}  // namespace
}  // namespace qh::test
