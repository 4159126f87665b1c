/*
 * Tests ProgramSite, which decides FTP access from the program's settings: by folder type, by
 * default rule and group, by address list, by last-login stamping, and by server settings with
 * fallbacks. The fixture writes the settings files, fixes the clock through SetCurrentTimeSource,
 * and builds a Server and a ProgramSite on one io_context. Each client is signed in through
 * Authenticate first, because later checks use the remembered result.
 */
#include "server/ftp/program_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/files/app_path.h"
#include "common/access/password.h"
#include "common/records/record_file.h"
#include "server/server.h"
#include "server/users/user_times.h"
#include "support/temp_folder_test.h"

namespace qh::ftp {
namespace {

class FtpSiteTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Write("settings/system.db.txt",
          "{const=serverconf}\r\n{const=ftpserverconf}{rootdir=[app]\\ftproot}{ipdefault=allow}{iplist=}\r\n");
    Write("settings/ftpfolders.db.txt",
          "{virtual=music}{directory=[app]\\mp3}{type=download}{default=allow}\r\n"
          "{virtual=family}{directory=[app]\\fam}{type=fullaccess}{default=deny}{groups=family}\r\n"
          "{virtual=other}{directory=[app]\\other}{type=other}{default=allow}\r\n");
    // ann's password is stored hashed; bob's is plain and his account disabled, so he is refused
    // even with the right password.
    Write("settings/user.db.txt", "{user=ann}{password=" + HashPassword("Secret") +
                                      "}{groups=family}\r\n{user=bob}{password=pw}{enabled=disabled}{groups=family}\r\n");
    // The settings files written above become the ones the Server loads.
    SetProgramFolder(dir_.string());
    // The clock reads now_, so each test chooses the second a login is stamped with.
    SetCurrentTimeSource([this] { return now_; });
    server_ = std::make_unique<Server>(io_);
    site_ = std::make_unique<ProgramSite>(*server_, io_);
  }
  void TearDown() override {
    // The site was built on the Server, so it goes first; the time source is cleared after both
    // because its lambda captures this.
    site_.reset();
    server_.reset();
    SetCurrentTimeSource(nullptr);
    TempFolderTest::TearDown();
  }
  FtpClient Client(std::string user, std::string password, std::string folder = "\\") {
    FtpClient c;
    c.user = std::move(user);
    c.password = std::move(password);
    c.peer_address = "10.0.0.5";
    c.current_folder = std::move(folder);
    // Signed in as a session does at PASS: the Authenticator checks the
    // password aside, and later commands find its result remembered.
    bool done = false;
    // Authenticate finishes through its callback. restart lets the context run after an earlier
    // run ran out of work. The work guard keeps run_one waiting rather than returning 0 before
    // that work arrives.
    site_->Authenticate(c, [&done] { done = true; });
    io_.restart();
    auto busy = asio::make_work_guard(io_);
    while (!done && io_.run_one() > 0) {
    }
    return c;
  }
  std::string Filter(const FtpClient& client, const char* verb, const char* parameter) {
    FtpCommandCheck check = site_->FilterCommand(client, verb, parameter);
    // One string covers both outcomes: the refusal text, or the rewritten parameter.
    return check.refused ? check.refusal : check.parameter;
  }

  // Fixed clock value; tests step it by one second.
  std::time_t now_ = 1700000000;
  asio::io_context io_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<ProgramSite> site_;
};

TEST_F(FtpSiteTest, FilterRefusesByTypeRuleAndUser) {
  const FtpClient anon = Client("anonymous", "x");
  // "ANN"/"secret" is let in although the hash was made from "Secret", so this check ignores case
  // in both name and password.
  const FtpClient ann = Client("ANN", "secret");
  const FtpClient wrong = Client("ann", "nope");
  const FtpClient bob = Client("bob", "pw");
  struct Case {
    const FtpClient& client;
    const char* verb;
    const char* parameter;
    const char* result;
  } cases[] = {
      {anon, "CWD", "music", "\\music"},
      {anon, "RETR", "music/rock/a.mp3", "\\music\\rock\\a.mp3"},
      {anon, "STOR", "music/x.mp3", "501 Access Denied"},
      {anon, "DELE", "music/a.mp3", "501 Access Denied"},
      {anon, "CWD", "family", "501 Access Denied"},
      {ann, "CWD", "family", "\\family"},
      {ann, "STOR", "family/a", "\\family\\a"},
      {ann, "RMD", "/family/d", "\\family\\d"},
      {wrong, "CWD", "family", "501 Access Denied"},
      {bob, "CWD", "family", "501 Access Denied"},
      {anon, "CWD", "other", "501 Access Denied"},
      {anon, "RETR", "readme.txt", "501 Access Denied"},
      {anon, "RETR", "music/../../etc/passwd", "501 Access Denied"},
      {anon, "LIST", "", "\\"},
      {anon, "PORT", "1,2,3,4,5,6", "1,2,3,4,5,6"},
      {anon, "EPRT", "|1|1.2.3.4|5000|", "|1|1.2.3.4|5000|"},
  };
  // Allowed path commands return a normalised absolute virtual path, and PORT and EPRT pass
  // unchanged. Every refusal is the same "501 Access Denied", whatever the cause.
  for (const Case& c : cases)
    EXPECT_EQ(Filter(c.client, c.verb, c.parameter), c.result) << c.client.user << " " << c.verb << " " << c.parameter;
  // Root folders keep table order; anonymous loses family to its deny default.
  EXPECT_EQ(site_->RootFolders(anon), (std::vector<std::string>{"music", "other"}));
  EXPECT_EQ(site_->RootFolders(ann), (std::vector<std::string>{"music", "family", "other"}));
}

TEST_F(FtpSiteTest, CdupIsCheckedOnTheFolderAbove) {
  // CDUP is judged by the rights on "\\family\\", yet the current folder comes back unchanged.
  EXPECT_EQ(Filter(Client("ann", "secret", "\\family\\sub\\"), "CDUP", ""), "\\family\\sub\\");
  EXPECT_EQ(Filter(Client("x", "y", "\\family\\sub\\"), "CDUP", ""), "501 Access Denied");
}

TEST_F(FtpSiteTest, RefusedAddressIsRefusedEverywhereButCommandsWithoutPath) {
  // Deny by default with an empty list refuses every address.
  server_->ChangeSettings([](Settings& s) { s.ftpserverconf = "{const=ftpserverconf}{ipdefault=deny}{iplist=}"; }, false);
  const FtpClient anon = Client("anonymous", "x");
  for (const char* verb : {"LIST", "CWD", "RETR", "NLST"})
    EXPECT_EQ(Filter(anon, verb, verb == std::string("RETR") ? "music/a" : ""), "501 Access Denied") << verb;
  // Commands without a path pass with their empty parameter.
  EXPECT_EQ(Filter(anon, "PWD", ""), "");
  EXPECT_EQ(Filter(anon, "NOOP", ""), "");
  EXPECT_TRUE(site_->RootFolders(anon).empty());
  server_->ChangeSettings([](Settings& s) { s.ftpserverconf = "{const=ftpserverconf}{ipdefault=deny}{iplist=10.0.0.5}"; }, false);
  EXPECT_EQ(Filter(anon, "LIST", ""), "\\");
}

TEST_F(FtpSiteTest, LastLoginIsSavedOnlyWhenItChanges) {
  const FtpClient ann = Client("ann", "secret");
  // The first successful check writes lastlogin as DisplayTime(now_) into the users file.
  ASSERT_TRUE(site_->CheckFtpAccess(ann, "\\family\\", FtpAccess::List));
  std::string saved;
  ASSERT_TRUE(ReadWholeFile(Path("settings/user.db.txt"), saved));
  EXPECT_NE(saved.find("{lastlogin=" + DisplayTime(now_) + "}"), std::string::npos);
  // Further checks within the same second leave the file alone.
  Write("settings/user.db.txt", "marker");
  site_->RootFolders(ann);
  site_->CheckFtpAccess(ann, "\\music\\", FtpAccess::Download);
  ASSERT_TRUE(ReadWholeFile(Path("settings/user.db.txt"), saved));
  EXPECT_EQ(saved, "marker");
  // Once the second changes, the stamp differs and the file is written again.
  ++now_;
  site_->CheckFtpAccess(ann, "\\music\\", FtpAccess::Download);
  ASSERT_TRUE(ReadWholeFile(Path("settings/user.db.txt"), saved));
  EXPECT_NE(saved.find("{lastlogin=" + DisplayTime(now_) + "}"), std::string::npos);
  // A wrong password signs nobody in and writes nothing.
  Write("settings/user.db.txt", "marker");
  ++now_;
  site_->CheckFtpAccess(Client("ann", "wrong"), "\\music\\", FtpAccess::Download);
  ASSERT_TRUE(ReadWholeFile(Path("settings/user.db.txt"), saved));
  EXPECT_EQ(saved, "marker");
}

TEST_F(FtpSiteTest, SettingsComeFromTheFtpRecordWithSafeDefaults) {
  // Defaults apply when ftpserverconf lacks the keys: every interface, port 21, a fixed banner,
  // passive_min 0.
  FtpSettings s = site_->Settings();
  EXPECT_EQ(s.bind_address, "0.0.0.0");
  EXPECT_EQ(s.bind_port, "21");
  EXPECT_EQ(s.banner, "220 ICS FTP Server ready.");
  EXPECT_EQ(s.passive_min, 0);
  server_->ChangeSettings([](Settings& s) {
    s.ftpserverconf = "{const=ftpserverconf}{bindport=2121}{pasvportmin=50000}{pasvportmax=50010}{idletimeout=-3}";
  }, false);
  s = site_->Settings();
  EXPECT_EQ(s.bind_port, "2121");
  EXPECT_EQ(s.passive_min, 50000);
  EXPECT_EQ(s.passive_max, 50010);
  // A negative idletimeout falls back to 300 seconds.
  EXPECT_EQ(s.idle_seconds, 300);
}

}  // namespace
}  // namespace qh::ftp
