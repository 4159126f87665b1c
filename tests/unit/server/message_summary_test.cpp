/*
 * Tests the HTML block that shows the newest message or picture a user may read, along with file
 * icons and the unread-message count. The fixture builds a fresh folder tree under the system temp
 * folder, named by process id. The tree holds the boards _friends, _family and _public and the
 * private folders ann and bob. It also holds caption and user tables, which SummaryRequest reaches
 * through pointers. Each test writes store files with chosen ages so that the newest entry is
 * fixed, then searches the returned HTML for exact fragments.
 */
#include "server/messages/message_summary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/support/language.h"
#include "common/messages/message_store.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

class MessageSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes apart, and remove_all clears
    // anything a crashed run left behind.
    dir_ = fs::temp_directory_path() / ("qh-summary-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    for (const char* sub : {"msg/_friends", "msg/_family", "msg/_public", "msg/ann", "msg/bob"})
      fs::create_directories(dir_ / sub);
    language_ = {"{name=en_Open}{text=Open}", "{name=en_messages}{text=Memo}",
                 "{name=en_notinstalled}{text=Not here.}", "{name=en_displaymsg}{text=Showing}",
                 "{name=en_displaymsgof}{text=of}", "{name=en_latestmessage}{text=Latest}",
                 "{name=en_newmessages}{text=New messages}", "{name=en_nomessages}{text=No new messages}"};
    users_ = {"{user=ann}{password=pw}{groups=family}", "{user=bob}{password=pw}{groups=friends}"};
    request_.user_name = "ann";
    request_.password = "pw";
    request_.own_folder = "ann";
    // users and captions are held by pointer, so the fixture's tables must outlive every call to
    // NewestMessageSummary.
    request_.users = &users_;
    request_.font = "<FONT>";
    request_.bgcolor = "#eee";
    request_.board_installed = true;
    // The program folder is the root that holds msg/, and it is given with its trailing slash.
    request_.program_folder = dir_.string() + "/";
    request_.captions = &language_;
  }
  void TearDown() override {
    fs::remove_all(dir_);
  }

  // Writes a store file whose modified time is `age` seconds back.
  void Write(const std::string& relative, const std::string& bytes, int age) {
    const fs::path path = dir_ / relative;
    std::ofstream(path, std::ios::binary) << bytes;
    // Setting the modified time back by age lets a test order entries by recency without sleeping;
    // a larger age means an older entry.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
  }
  // The callback passed along with the request always answers 0 here.
  std::string Summary() const { return NewestMessageSummary(request_, [](int) { return 0; }); }

  fs::path dir_;
  RecordTable language_;
  RecordTable users_;
  SummaryRequest request_;
};

TEST_F(MessageSummaryTest, WithoutTheBoardLibraryOnlyTheNotInstalledText) {
  request_.board_installed = false;
  const std::string text = Summary();
  EXPECT_EQ(text.rfind("<center>", 0), 0u);
  EXPECT_NE(text.find("<br>Not here.</center>"), std::string::npos);
  EXPECT_EQ(text.find("<TABLE"), std::string::npos);
}

TEST_F(MessageSummaryTest, NothingToReadShowsZeroOfZeroAndOneMagnetCell) {
  const std::string text = Summary();
  EXPECT_EQ(text.rfind("<SCRIPT>function openpage320", 0), 0u);
  // With no board holding entries, the count reads 0 of 0 and the cell falls back to the yellow
  // mag1.gif magnet.
  EXPECT_NE(text.find("<TD><FONT>Showing 0 of 0</TD></TR></TABLE>"), std::string::npos);
  EXPECT_NE(text.find("<TD width=\"150\" height=\"150\" bgcolor=\"yellow\" valign=\"top\" halign=\"left\">"
                      "<FONT><image src=\"\\styles\\mag1.gif\"><I><B><table"),
            std::string::npos);
  EXPECT_NE(text.find("<A HREF=\"/mobilemsg/index\"><DIV>Open<A></tr></table>"), std::string::npos);
}

TEST_F(MessageSummaryTest, NewestMessageIsShownEscapedWithItsMagnet) {
  Write("msg/_public/X000000.txt", "{from=carl}{title=older}\r\nbody\r\n", 100);
  Write("msg/ann/X000001.txt",
        "{from=<b>bob</b>}{title=<script>alert(1)</script>}{colour=\"red}{magnet=mag3.gif}\r\nhi\r\n", 10);
  // The thumbnail beside the message is newer than both entries but is neither counted nor shown.
  // _settings.txt is not a message either, so the count stays 2.
  Write("msg/ann/X000001.txt.xix.jpg", "newer thumbnail, never an entry", 1);
  Write("msg/ann/_settings.txt", "{cnt=2}", 1);
  const std::string text = Summary();
  EXPECT_NE(text.find("Showing 1 of 2</TD>"), std::string::npos);
  // The colour value's quote is escaped to &quot; inside the attribute, so it cannot close bgcolor
  // early.
  EXPECT_NE(text.find("bgcolor=\"&quot;red\""), std::string::npos);
  EXPECT_NE(text.find("<image src=\"\\styles\\mag3.gif\"><I><B>&lt;b&gt;bob&lt;/b&gt;</B></I><HR>"
                      "&lt;script&gt;alert(1)&lt;/script&gt;<A HREF=\"/mobilemsg/index\">"),
            std::string::npos);
  // find is case-sensitive, so the page's leading <SCRIPT> does not match here. This checks that
  // the title's script tag never appears raw.
  EXPECT_EQ(text.find("<script>"), std::string::npos);
}

TEST_F(MessageSummaryTest, AnotherUsersFolderAndClosedBoardsAreNeverCounted) {
  Write("msg/bob/X000000.txt", "{from=bob}{title=bob only}\r\nsecret\r\n", 1);
  Write("msg/_friends/X000000.txt", "{from=bob}{title=friends only}\r\n\r\n", 2);
  Write("msg/_family/X000000.txt", "{from=ann}{title=family news}\r\n\r\n", 50);
  // ann (family) reads the friends and family boards, never bob's folder.
  EXPECT_NE(Summary().find("Showing 1 of 2</TD>"), std::string::npos);
  EXPECT_NE(Summary().find("friends only"), std::string::npos);
  EXPECT_EQ(Summary().find("bob only"), std::string::npos);

  // bob (friends) reads his own folder and the friends board, not the family board.
  request_.user_name = request_.own_folder = "bob";
  // bob's count of 2 is his own folder and the friends board.
  EXPECT_NE(Summary().find("Showing 1 of 2</TD>"), std::string::npos);
  EXPECT_NE(Summary().find("bob only"), std::string::npos);
  request_.user_name = request_.own_folder = "ann";

  // A visitor who claims ann's name without her password sees the public board only.
  request_.password = "wrong";
  request_.own_folder.clear();
  Write("msg/ann/X000002.txt", "{from=bob}{title=for ann}\r\n\r\n", 1);
  // With the wrong password and no own folder, only _public counts, and it is empty, so even ann's
  // new message is not counted.
  EXPECT_NE(Summary().find("Showing 0 of 0</TD>"), std::string::npos);
}

TEST_F(MessageSummaryTest, NewestPictureShowsItsThumbnailAndEncodedAddress) {
  Write("msg/_family/X000000.txt", "{from=ann}{title=old}\r\n\r\n", 100);
  Write("msg/_family/my <b>&photo.JPG", "jpeg bytes", 5);
  const std::string text = Summary();
  // A picture newer than the message wins. Its thumbnail address percent-encodes the space, angle
  // brackets and ampersand and adds ".xix.jpg", while the shown name is HTML-escaped.
  EXPECT_NE(text.find("<TD width=\"150\" height=\"150\" valign=\"top\" halign=\"left\"><FONT>"
                      "<IMAGE SRC=\"/mobilemsg/_family/my%20%3Cb%3E%26photo.JPG.xix.jpg\" border=\"0\">"
                      "<DIV>my &lt;b&gt;&amp;photo.JPG<A HREF=\"/mobilemsg/index\">"),
            std::string::npos);
}

TEST(FileIconTest, KindsInOrder) {
  const struct {
    const char* name;
    const char* icon;
  } cases[] = {
      {"a.GIF", "<IMAGE SRC=\"/f/a.GIF.xix.jpg\" border=\"0\">"},
      {"a.mp3", "<IMAGE SRC=\"\\styles\\music.gif\" border=\"0\">"},
      {"a.mpeg", "<IMAGE SRC=\"\\styles\\video.gif\" border=\"0\">"},
      {"a.txt", "<IMAGE SRC=\"\\styles\\textfile.gif\" border=\"0\">"},
      {"a.htm", "<IMAGE SRC=\"\\styles\\htmlfile.gif\" border=\"0\">"},
      {"a.pdf", "<IMAGE SRC=\"\\styles\\pdffile.gif\" border=\"0\">"},
      {"a.tar", "<IMAGE SRC=\"\\styles\\zipfile.gif\" border=\"0\">"},
      {"a.exe", "<IMAGE SRC=\"\\styles\\misc.gif\" border=\"0\">"},
      {"noext", "<IMAGE SRC=\"\\styles\\misc.gif\" border=\"0\">"},
  };
  // Upper-case image extensions still get a thumbnail under the given base path. Other kinds map
  // to fixed style icons, and unknown or missing extensions map to misc.gif.
  for (const auto& c : cases) EXPECT_EQ(FileIcon("/f", c.name), c.icon) << c.name;
}

TEST_F(MessageSummaryTest, UnreadCountSeesOnlyMarkedFilesOfTheOwnFolder) {
  for (const char* name : {"X000000.txt", "X000001.txt", "photo.jpg", "read.txt"})
    Write(std::string("msg/ann/") + name, "{from=bob}\r\n\r\n", 1);
  for (const char* name : {"X000000.txt", "X000001.txt", "photo.jpg"})
    ASSERT_TRUE(SetUnreadMark((dir_ / "msg/ann" / name).string()));
  // Read-only for its owner is the mark as well: no write bit at all.
  ASSERT_EQ(::chmod((dir_ / "msg/ann/read.txt").c_str(), 0400), 0);
  fs::create_directories(dir_ / "msg/ann/sub");
  ::chmod((dir_ / "msg/ann/sub").c_str(), 0555);
  Write("msg/ann/opened.txt", "x", 1);  // written by its owner: read
  Write("msg/bob/X000000.txt", "x", 1);
  SetUnreadMark((dir_ / "msg/bob/X000000.txt").string());

  // The count of four is the three marked files plus read.txt, which has no write bit. The
  // read-only sub folder, opened.txt and bob's marked file are not counted.
  EXPECT_EQ(UnreadMessageCount("ann", request_.program_folder), 4);
  // The text that carries a count ends in two spaces.
  EXPECT_EQ(UnreadMessageText(language_, 3), "New messages [3]  ");
  EXPECT_EQ(UnreadMessageText(language_, 0), "No new messages");
  // Names that are empty, climb out with "..", or name no folder all count 0.
  for (const char* name : {"", "..", "../ann", "nobody"})
    EXPECT_EQ(UnreadMessageCount(name, request_.program_folder), 0) << name;
  ::chmod((dir_ / "msg/ann/sub").c_str(), 0755);
}

}  // namespace
}  // namespace qh
