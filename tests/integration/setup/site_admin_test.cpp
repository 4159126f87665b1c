// The desktop programs' route for users who may not write the site's files:
// changes posted to the running server's administration with its desktop key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "integration/server_harness.h"
#include "server/http/url.h"
#include "setup/core/site_admin.h"

namespace qh::setup {
namespace {

namespace fs = std::filesystem;
using test::ServerHarness;

// Each test gets its own server folder; settings with firstrun=done are written before any start.
class SiteAdminTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.WriteSettings("{firstrun=done}"); }
  std::string Folder() const { return server_.dir().string() + "/"; }
  // A new SiteAdministration for each call, built from the folder with a trailing slash and the
  // port as text.
  SiteAdministration Site() const { return SiteAdministration(Folder(), std::to_string(server_.port())); }
  // Includes the setuid, setgid and sticky bits through the 07777 mask; 0 when the key file cannot
  // be stat'ed.
  mode_t KeyMode() const {
    struct stat st {};
    return ::stat((Folder() + "var/desktop.key").c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  ServerHarness server_;
};

TEST_F(SiteAdminTest, TheKeyIsReadableByTheGroupOnlyWhereItsFolderLetsTheGroupIn) {
  server_.Start();
  EXPECT_EQ(KeyMode(), 0600u);
  server_.Stop();
  // A setgid folder that the group may enter; the key that follows must then be readable by the
  // group, 0640.
  ASSERT_EQ(::chmod((Folder() + "var").c_str(), 02750), 0);
  const std::string old_key = server_.ReadFile("var/desktop.key");
  // umask 077 alone would remove the group bits; the old umask is put back right after the start.
  const mode_t umask_before = ::umask(077);  // a strict umask must not keep the group out
  server_.Start();
  ::umask(umask_before);
  EXPECT_EQ(KeyMode(), 0640u);
  EXPECT_NE(server_.ReadFile("var/desktop.key"), old_key) << "every start makes a new key";
}

TEST_F(SiteAdminTest, AFolderAndTheFirstAdministratorAreSavedByTheServerAndServedAtOnce) {
  // A quote, an apostrophe and non-ASCII letters check that the record text and the URL encoding
  // both hold such a name.
  const std::string name = "Ann's \"best\" photos – été 写真";
  const fs::path photos = server_.dir() / "owner" / name;
  fs::create_directories(photos);
  std::ofstream(photos / "note.txt") << "hello";
  server_.Start();
  // Before the record exists, the folder must not be served.
  EXPECT_NE(server_.Get("/" + UrlEncode(name) + "/note.txt").substr(0, 12), "HTTP/1.1 200");

  const SiteChangeResult folder = Site().PutRecord(
      "folders", "virtual",
      "{virtual=" + name + "}{directory=" + photos.string() +
          "}{groups=}{users=}{default=allow}{type=folder}");
  ASSERT_TRUE(folder.ok()) << folder.text;
  EXPECT_EQ(ServerHarness::Body(server_.Get("/" + UrlEncode(name) + "/note.txt")), "hello");

  const SiteChangeResult user = Site().PutRecord(
      "user", "user", "{user=ann}{groups=admin}{enabled=enabled}{fullname=Ann}{password=s3cret}");
  ASSERT_TRUE(user.ok()) << user.text;
  const std::string users = server_.ReadFile("settings/user.db.txt");
  EXPECT_NE(users.find("{user=ann}"), std::string::npos);
  EXPECT_EQ(users.find("s3cret"), std::string::npos) << "the password is stored as its hash";

  const SiteChangeResult settings = Site().SetSettings("server", "{welcomemsg=Hello from the desktop}");
  ASSERT_TRUE(settings.ok()) << settings.text;
  EXPECT_NE(server_.ReadFile("settings/system.db.txt").find("{welcomemsg=Hello from the desktop}"),
            std::string::npos);
}

TEST_F(SiteAdminTest, WithoutTheRightKeyOrARunningServerNothingChangesAndTheUserIsTold) {
  server_.Start();
  const std::string before = server_.ReadFile("settings/virtual.db.txt");
  const std::string record = "{virtual=x}{directory=" + Folder() + "www}{default=allow}{type=folder}";
  // A key from an earlier start, or any other, counts for nothing.
  server_.WriteFile("var/desktop.key", std::string(64, 'a') + "\n");
  SiteChangeResult result = Site().PutRecord("folders", "virtual", record);
  EXPECT_EQ(result.outcome, SiteChange::kNotAllowed);
  EXPECT_FALSE(result.text.empty());

  // With no key file the result is kServerDown, even though the server is running.
  fs::remove(server_.dir() / "var/desktop.key");
  result = Site().PutRecord("folders", "virtual", record);
  EXPECT_EQ(result.outcome, SiteChange::kServerDown);
  EXPECT_NE(result.text.find("not running"), std::string::npos);

  server_.Stop();
  server_.WriteFile("var/desktop.key", std::string(64, 'a') + "\n");
  // A stopped server with a key file is also kServerDown, and the virtual table stays byte for
  // byte the same.
  EXPECT_EQ(Site().PutRecord("folders", "virtual", record).outcome, SiteChange::kServerDown);
  EXPECT_EQ(server_.ReadFile("settings/virtual.db.txt"), before);
}

TEST_F(SiteAdminTest, OnlyTheOwnerOfTheSettingsWritesThemDirectly) {
  EXPECT_TRUE(WritesSettingsDirectly(Folder()));
  // Gives the settings folder to uid 65534 and leaves its group as it was (-1); after that only a
  // process running as that uid writes the settings directly.
  ASSERT_EQ(::chown((Folder() + "settings").c_str(), 65534, static_cast<gid_t>(-1)), 0);
  EXPECT_EQ(WritesSettingsDirectly(Folder()), ::geteuid() == 65534);
}

}  // namespace
}  // namespace qh::setup
