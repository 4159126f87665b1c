// What an attacker tries from outside: record syntax in names, links out of
// published folders, a home folder's files without its rule, failed saves.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/access/password.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server_harness.h"

namespace qh::test {
namespace {

namespace fs = std::filesystem;

bool Starts(const std::string& answer, const std::string& status) {
  return answer.rfind("HTTP/1.0 " + status + " ", 0) == 0;
}

std::string Post(const ServerHarness& server, const std::string& path, const std::string& auth,
                 const std::string& body) {
  return server.Send("POST " + path + " HTTP/1.0\r\n" + auth + "Content-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
}

class HardeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photos_ = server.dir() / "content/photos";
    server.WriteFile("content/photos/beach.txt", "beach");
    server.WriteFile("content/private/page.html", "private page");
    server.WriteFile("usr/index.html", "user page");
    server.WriteFile("plugins/mobile/default.htt", "mobile page");
    server.WriteFile("plugins/mobile/settings.plugin.txt", "{record=a}{useragent=NA}\r\n");
    server.WriteFile("settings/user.db.txt",
                     "{user=admin}{password=" + HashPassword("boss") + "}{groups=admin}\r\n"
                     "{user=ann}{password=" + HashPassword("pw") + "}{groups=family}\r\n");
  }
  void Folders(const std::string& photos_extra) {
    server.WriteFile("settings/virtual.db.txt",
                     "{virtual=photos}{directory=" + photos_.string() + "}{type=folder}{default=allow}" +
                         photos_extra + "\r\n{virtual=private}{directory=" +
                         (server.dir() / "content/private").string() +
                         "}{type=folder}{users=ann}{default=deny}\r\n");
  }
  std::string Users() const { return server.ReadFile("settings/user.db.txt"); }

  ServerHarness server;
  fs::path photos_;
};

// Client text never becomes part of a rule: a user name that holds record
// syntax is just a name nobody has.
TEST_F(HardeningTest, RecordSyntaxInTheUserNameOpensNothing) {
  Folders("");
  server.Start();
  for (const char* name : {"x}{default=allow", "}{default=allow}{users=", "ann}{default=allow"}) {
    EXPECT_TRUE(Starts(server.Get("/usr/index.html", BasicAuth(name, "pw")), "401")) << name;
    EXPECT_TRUE(Starts(server.Get("/private/page.html", BasicAuth(name, "pw")), "401")) << name;
    EXPECT_TRUE(Starts(server.Get("/cmd/index.html", BasicAuth(name, "pw")), "401")) << name;
  }
  EXPECT_EQ(server.Body(server.Get("/usr/index.html", BasicAuth("ann", "pw"))), "user page");
}

// The preferences post changes the poster's own fields, never his name.
TEST_F(HardeningTest, PreferencesCannotRenameTheirUser) {
  Folders("");
  server.Start();
  for (const char* name : {"admin", "captain}{default=allow", "a", "captain%7D%7Bdefault%3Dallow"}) {
    const std::string body = std::string("database=user&direct=%2Fusr%2Findex.html&user.user-1=") +
                             name + "&user.fullname-1=Ann";
    EXPECT_TRUE(Starts(Post(server, "/usr/prefs", BasicAuth("ann", "pw"), body), "401")) << name;
  }
  // Signing in records its time; nothing of the refused posts is kept.
  EXPECT_EQ(Users().find("fullname"), std::string::npos) << Users();
  // Its own name, sent back as the form has it, is no change.
  Post(server, "/usr/prefs", BasicAuth("ann", "pw"),
       "database=user&direct=%2Fusr%2Findex.html&user.user-1=ann&user.fullname-1=Ann");
  const std::string after = Users();
  EXPECT_NE(after.find("{user=ann}"), std::string::npos) << after;
  EXPECT_NE(after.find("{fullname=Ann}"), std::string::npos) << after;
  EXPECT_EQ(after.find("captain"), std::string::npos) << after;
  EXPECT_EQ(after.find("{user=admin}"), after.rfind("{user=admin}"));
  EXPECT_EQ(server.Body(server.Get("/cmd/index.html", BasicAuth("admin", "boss"))).find("401"),
            std::string::npos);
}

// A form field whose name carries braces or line breaks would write records
// of its own: the post is refused whole.
TEST_F(HardeningTest, FormFieldNamesWithRecordSyntaxAreRefused) {
  Folders("");
  server.Start();
  const std::string before = Users();
  for (const char* name : {"user.groups}{user=evil}{groups=admin-1", "user.x%0D%0A{user=evil}-1",
                           "user.fullname%7B-1"}) {
    const std::string body =
        std::string("direct=%2Fcmd%2Fusers&DATABASE=user&RECORD=user1&") + name + "=admin";
    EXPECT_TRUE(Starts(Post(server, "/cmd/defaultform", BasicAuth("admin", "boss"), body), "400"))
        << name;
  }
  EXPECT_EQ(Users().find("evil"), std::string::npos) << Users();
}

// A link inside a published folder that leads out of it is not followed,
// for reading or for writing thumbnails, unless the folder's record allows it.
TEST_F(HardeningTest, LinksOutOfAPublishedFolderAreNotFollowed) {
  Folders("");
  fs::create_directories(photos_);
  fs::create_directory_symlink("/etc", photos_ / "etclink");
  const fs::path outside = server.dir() / "outside";
  fs::create_directories(outside);
  fs::copy_file(fs::path(__FILE__).parent_path() / "../../data/styles/default/misc.gif",
                outside / "pic.gif");
  fs::create_directory_symlink(outside, photos_ / "outlink");
  fs::create_directory_symlink(photos_, server.dir() / "content/photos/inner");
  server.Start();
  EXPECT_TRUE(Starts(server.Get("/photos/etclink/passwd"), "404"));
  EXPECT_EQ(server.Get("/photos/etclink/passwd").find("root:"), std::string::npos);
  EXPECT_TRUE(Starts(server.Get("/photos/outlink/pic.gif.xix.jpg"), "404"));
  EXPECT_FALSE(fs::exists(outside / "pic.gif.xix.jpg"));
  // A link that stays inside the folder is followed.
  EXPECT_EQ(server.Body(server.Get("/photos/inner/beach.txt")), "beach");

  server.Stop();
  Folders("{followlinks=yes}");
  server.Start();
  EXPECT_NE(server.Get("/photos/etclink/passwd").find("root:"), std::string::npos);
}

// The folder a record names may be a link, moved while the server runs: after a
// reload its new target is served, and a folder that did not exist when first
// asked for is not judged by the folder above it once it appears.
TEST_F(HardeningTest, FolderLinksMovedWhileRunningAreJudgedAfresh) {
  const fs::path first = server.dir() / "first", second = server.dir() / "second";
  server.WriteFile("first/which.txt", "first");
  server.WriteFile("second/which.txt", "second");
  fs::remove_all(photos_);
  fs::create_directory_symlink(first, photos_);
  Folders("");
  server.Start();
  EXPECT_EQ(server.Body(server.Get("/photos/which.txt")), "first");
  fs::remove(photos_);
  fs::create_directory_symlink(second, photos_);
  server.Get("/?dataload=now", "Host: localhost\r\n");
  EXPECT_EQ(server.Body(server.Get("/photos/which.txt")), "second");

  // Gone, asked for, then back with a link to its neighbour inside it.
  fs::remove(photos_);
  EXPECT_TRUE(Starts(server.Get("/photos/which.txt"), "404"));
  fs::create_directories(photos_);
  fs::create_directory_symlink(first, photos_ / "sideways");
  EXPECT_TRUE(Starts(server.Get("/photos/sideways/which.txt"), "404"));
}

// The home folder's rule guards its files at the site root too, and the mobile
// pages obey the rule of /usrm/ by either address.
TEST_F(HardeningTest, OneFileOneRule) {
  Folders("");
  server.WriteSettings("{firstrun=done}{homefolder=private}");
  server.Start();
  EXPECT_TRUE(Starts(server.Get("/page.html"), "401"));
  EXPECT_EQ(server.Body(server.Get("/page.html", BasicAuth("ann", "pw"))), "private page");
  EXPECT_TRUE(Starts(server.Get("/usrm/default.htt"), "401"));
  EXPECT_TRUE(Starts(server.Get("/mobile/default.htt"), "401"));
  EXPECT_EQ(server.Body(server.Get("/mobile/default.htt", BasicAuth("ann", "pw"))), "mobile page");
}

// A save that fails is reported, and the change does not linger in memory.
TEST_F(HardeningTest, FailedSavesAreReported) {
  Folders("");
  server.Start();
  const std::string users = Users();
  fs::remove(server.dir() / "settings/user.db.txt");
  fs::create_directory(server.dir() / "settings/user.db.txt");
  const std::string prefs = Post(server, "/usr/prefs", BasicAuth("ann", "pw"),
                                 "database=user&direct=%2Fusr%2Findex.html&user.fullname-1=Lost");
  EXPECT_TRUE(Starts(prefs, "500")) << prefs;
  const std::string form =
      Post(server, "/cmd/defaultform", BasicAuth("admin", "boss"),
           "direct=%2Fcmd%2Fusers&DATABASE=user&RECORD=user1&user.groups-1=Lost");
  EXPECT_TRUE(Starts(form, "500")) << form;
  // A log-out that is not saved would leave the user signed in: it says so.
  const std::string logout = server.Get("/usr/logout", BasicAuth("ann", "pw"));
  EXPECT_TRUE(Starts(logout, "500")) << logout;
  // Neither change stayed in memory: the next save that works writes neither.
  fs::remove(server.dir() / "settings/user.db.txt");
  server.WriteFile("settings/user.db.txt", users);
  Post(server, "/usr/prefs", BasicAuth("ann", "pw"),
       "database=user&direct=%2Fusr%2Findex.html&user.fullname-1=Kept");
  EXPECT_NE(Users().find("{fullname=Kept}"), std::string::npos) << Users();
  EXPECT_EQ(Users().find("Lost"), std::string::npos) << Users();
}

// Temporary files of saves cut short are removed when the server starts.
TEST_F(HardeningTest, InterruptedSavesAreRemovedAtStart) {
  Folders("");
  server.WriteFile("settings/user.db.txt.qhsave.AbC123", "{user=ann}{password=hash}\r\n");
  server.WriteFile("settings/keep.qhsave.txt", "kept");
  server.Start();
  EXPECT_FALSE(fs::exists(server.dir() / "settings/user.db.txt.qhsave.AbC123"));
  EXPECT_TRUE(fs::exists(server.dir() / "settings/keep.qhsave.txt"));
}

// Another site's page cannot make the visitor's browser change anything here;
// clients that send neither Origin nor Referer (curl, the setup program) can.
TEST_F(HardeningTest, CrossSiteRequestsThatChangeStateAreRefused) {
  Folders("");
  server.WriteFile("www/done.html", "saved");
  server.Start();
  const std::string ann = BasicAuth("ann", "pw") + "Host: home.example:8080\r\n";
  const std::string body = "database=user&direct=%2Fdone.html&user.fullname-1=Evil";
  struct Case {
    const char* headers;
    bool refused;
  } cases[] = {
      {"Origin: http://evil.example\r\n", true},
      {"Origin: null\r\n", true},
      {"Referer: http://evil.example/page.html\r\n", true},
      {"Sec-Fetch-Site: cross-site\r\n", true},
      // Another port of the same host is another site; so is another scheme.
      {"Sec-Fetch-Site: same-site\r\n", true},
      {"Origin: http://home.example:9090\r\n", true},
      {"Origin: https://home.example:8080\r\n", true},
      {"Referer: https://home.example:8080/usr/prefs.htt\r\n", true},
      {"Origin: http://home.example:8080\r\nSec-Fetch-Site: same-origin\r\n", false},
      {"Sec-Fetch-Site: none\r\n", false},
      {"Origin: http://home.example:8080\r\n", false},
      {"Referer: http://HOME.example:8080/usr/prefs.htt\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const std::string answer = Post(server, "/usr/prefs", ann + c.headers, body);
    EXPECT_EQ(Starts(answer, "403"), c.refused) << c.headers << answer;
  }
  EXPECT_TRUE(Starts(server.Get("/usr/logout", ann + "Sec-Fetch-Site: cross-site\r\n"), "403"));
  EXPECT_TRUE(Starts(server.Get("/photos/beach.txt?edit=update&title=x",
                                ann + "Referer: http://evil.example/\r\n"), "403"));
  // Publishing from a page on another port: an <img> without a referrer.
  const std::string admin = BasicAuth("admin", "boss") + "Host: home.example:8080\r\n";
  fs::create_directories(server.dir() / "content/published");
  const std::string publish = "/cmd/publish?ftype=folder&path=" + (server.dir() / "content/published").string();
  EXPECT_TRUE(Starts(server.Get(publish, admin + "Sec-Fetch-Site: same-site\r\n"), "403"));
  EXPECT_TRUE(Starts(server.Get("/published/", admin), "404"));
  EXPECT_TRUE(Starts(server.Get("/?dataload=now", "Host: localhost\r\nSec-Fetch-Site: same-site\r\n"), "403"));
  // The setup program, curl: no browser headers at all.
  EXPECT_TRUE(Starts(server.Get(publish, admin), "200"));
  // Links from other sites to pages that change nothing still work.
  EXPECT_EQ(server.Body(server.Get("/photos/beach.txt", "Referer: http://evil.example/\r\n")), "beach");
}

// Every password in a post costs a slow hash: a post carries at most one.
TEST_F(HardeningTest, APostCarriesAtMostOnePassword) {
  Folders("");
  server.Start();
  std::string body = "direct=%2Fcmd%2Fusers&DATABASE=user&RECORD=user1";
  for (int i = 0; i < 2; ++i) body += "&user.password-1=guess" + std::to_string(i);
  EXPECT_TRUE(Starts(Post(server, "/cmd/defaultform", BasicAuth("admin", "boss"), body), "400"));
  EXPECT_TRUE(Starts(Post(server, "/usr/prefs", BasicAuth("ann", "pw"),
                          "database=user&direct=%2F&user.password-1=a&user.password-1=b"),
                     "401"));
  EXPECT_TRUE(VerifyPassword(GetField(FindRecord(SplitRecordLines(Users()), "user", "ann"), "password"), "pw"));
}

}  // namespace
}  // namespace qh::test
