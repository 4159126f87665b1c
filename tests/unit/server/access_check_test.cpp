#include "server/access/access_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/files/app_path.h"
#include "common/support/language.h"
#include "common/records/records.h"
#include "server/request_mapping.h"
#include "server/share/share_store.h"
#include "server/server.h"
#include "server/users/user_times.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

class AccessCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-access-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "settings");
    fs::create_directories(dir_ / "lang");
    Write("lang/english", "{name=en_hello}{text=Hello}\r\n");
    Write("lang/deutsch", "{name=en_hello}{text=Hallo}\r\n");
    Write("settings/system.db.txt", "{const=serverconf}{language=english}\r\n");
    Write("settings/virtual.db.txt", "{virtual=family}{directory=/tmp}{groups=family}{default=deny}\r\n"
                                     "{virtual=pub}{directory=" + (dir_ / "pub").string() + "}\r\n");
    Write("settings/user.db.txt",
          "{user=hans}{password=pw}{groups=family}{language=deutsch}\r\n"
          "{user=ann}{password=pw}{groups=family}\r\n");
    SetProgramFolder(dir_.string());
    SetCurrentTimeSource([] { return std::time_t(1700000000); });
    server_ = std::make_unique<Server>(io_);
  }
  void TearDown() override {
    server_.reset();
    SetCurrentTimeSource(nullptr);
    fs::remove_all(dir_);
  }
  void Write(const std::string& relative, const std::string& bytes) {
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  AccessDecision Check(const std::string& user, const std::string& path) { return CheckAs(user, path).second; }
  // The request as the access check left it, with its decision.
  std::pair<RequestContext, AccessDecision> CheckAs(const std::string& user, const std::string& path) {
    Request http;
    http.peer_address = "127.0.0.1";
    http.user_name = user;
    http.password = "PW";
    http.path = path;
    RequestContext request(http);
    request.language = server_->languages().Site();
    request.settings = server_->settings();
    MapRequest(*server_, request);
    AccessDecision decision = CheckRequestAccess(*server_, request);
    return {std::move(request), decision};
  }

  fs::path dir_;
  asio::io_context io_;
  std::unique_ptr<Server> server_;
};

TEST_F(AccessCheckTest, SignedInUserGetsHisLanguageForThatRequestOnly) {
  auto [hans, decision] = CheckAs("hans", "/family/x.html");
  EXPECT_TRUE(decision.allowed);
  EXPECT_EQ(hans.Caption("en_hello"), "Hallo");
  // The site's language is untouched: the next request, and a user without a
  // language of his own, see the configured one.
  EXPECT_EQ(server_->languages().Site().Text("en_hello"), "Hello");
  EXPECT_EQ(CheckAs("ann", "/family/x.html").first.Caption("en_hello"), "Hello");
  EXPECT_EQ(CheckAs("", "/index.html").first.Caption("en_hello"), "Hello");
  EXPECT_EQ(hans.Caption("en_hello"), "Hallo");
}

TEST_F(AccessCheckTest, SignInStoresBothTimesOfTheInjectedClock) {
  AccessDecision decision = Check("ann", "/family/");
  ASSERT_TRUE(decision.allowed);
  std::string ann = FindRecord(server_->users(), "user", "ann");
  struct tm tm {};
  std::time_t t = 1700000000;
  localtime_r(&t, &tm);
  char compare[16];
  strftime(compare, sizeof compare, "%Y%m%d%H%M%S", &tm);
  EXPECT_EQ(GetField(ann, "clastlogin"), compare);
  EXPECT_EQ(GetField(ann, "lastlogin").size(), 20u);
  EXPECT_EQ(decision.user_record, ann);
}

TEST_F(AccessCheckTest, UserFoldersBelongToTheirUser) {
  const AccessDecision other = Check("ann", "/usr/page-bob.htt");
  EXPECT_FALSE(other.allowed);
  EXPECT_EQ(other.refusal, RouteOutcome::kNotFound);
  EXPECT_TRUE(Check("ann", "/usr/page-ann.htt").allowed);
  const AccessDecision visitor = Check("", "/usr/stat.htt");
  EXPECT_FALSE(visitor.allowed);
  EXPECT_EQ(visitor.refusal, RouteOutcome::kNotAuthorised);
}

// The path is mapped once, before the check: what the check reads is what the
// pages read, and checking does not map again (a user folder's owner is
// appended once).
TEST_F(AccessCheckTest, ThePathIsMappedOnceToItsFolderAndDocument) {
  struct Case {
    const char* asked;
    const char* path;
    std::string document;
    bool family_rule;
  };
  const std::string app = ProgramFolder();
  const Case cases[] = {
      {"/family/a%2520b.html", "/family/a%20b.html", "/tmp/a b.html", true},
      {"/usr/stat.htt", "/usr/stat.htt-hans", app + "usr/stat.htt", false},
      {"/cmd/../family/x.html", "/cmd/family/x.html", app + "cmd/family/x.html", false},
  };
  for (const Case& c : cases) {
    auto [request, decision] = CheckAs("hans", c.asked);
    EXPECT_EQ(request.path(), c.path) << c.asked;
    EXPECT_EQ(request.document().file, c.document) << c.asked;
    EXPECT_EQ(request.folder().rule.find("family") != std::string::npos, c.family_rule) << c.asked;
    EXPECT_EQ(decision.folder_record, request.folder().rule) << c.asked;
  }
}

// A name asked for in another letter case is the stored one, looked for
// inside the folder: a spelling behind a link that leads out is never chosen
// (the name stays as asked), unless the folder lets its links lead anywhere.
TEST_F(AccessCheckTest, AnotherSpellingIsLookedForInsideTheFolderOnly) {
  fs::create_directories(dir_ / "pub/Album");
  fs::create_directories(dir_ / "outside");
  Write("pub/Album/Inside.txt", "in");
  Write("outside/Hidden.txt", "secret");
  fs::create_symlink(dir_ / "outside", dir_ / "pub/out");
  const std::string pub = (dir_ / "pub").string() + "/";
  const struct {
    const char* asked;
    std::string document;
  } cases[] = {
      {"/pub/album/inside.TXT", pub + "Album/Inside.txt"},
      {"/pub/Album/Inside.txt", pub + "Album/Inside.txt"},
      {"/pub/album/new.jpg", pub + "Album/new.jpg"},
      {"/pub/out/hidden.txt", pub + "out/hidden.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckAs("", c.asked).first.document().file, c.document) << c.asked;
  Write("settings/virtual.db.txt", "{virtual=pub}{directory=" + pub + "}{followlinks=yes}\r\n");
  server_->ReloadAll();
  EXPECT_EQ(CheckAs("", "/pub/out/hidden.txt").first.document().file, pub + "out/Hidden.txt");
}

// A share link's token is kept apart by the mapping: the path that refusals
// and the log name carries the link's short id; the list pages are no links.
TEST_F(AccessCheckTest, AShareTokenIsKeptApartFromThePath) {
  const std::string token = "abcdefghijklmnopqrstuv";
  const std::string id = ShortShareId(ShareTokenHash(token));
  const struct {
    std::string asked, path, token;
  } cases[] = {
      {"/~s/" + token + "/a%2520b.jpg", "/~s/" + id + "/a%20b.jpg", token},
      {"/~s/" + token, "/~s/" + id + "/", token},
      {"/~s/short/x", "/~s/-/x", "short"},
      {"/~s/mine", "/~s/mine", ""},
      {"/~s/all", "/~s/all", ""},
  };
  for (const auto& c : cases) {
    const RequestContext request = CheckAs("", c.asked).first;
    EXPECT_EQ(request.path(), c.path) << c.asked;
    EXPECT_EQ(request.share_token(), c.token) << c.asked;
  }
}

// A folder's index is the first default name found inside it: a name whose
// link leads out of the folder is passed over.
TEST_F(AccessCheckTest, AFolderIndexThatLeadsOutIsPassedOver) {
  fs::create_directories(dir_ / "pub");
  Write("secret.html", "secret");
  Write("pub/default.html", "public");
  fs::create_symlink(dir_ / "secret.html", dir_ / "pub/index.htm");
  EXPECT_EQ(CheckAs("", "/pub/").first.document().file, (dir_ / "pub/default.html").string());
  fs::remove(dir_ / "pub/index.htm");
  fs::create_symlink(dir_ / "pub/default.html", dir_ / "pub/index.htm");
  EXPECT_EQ(CheckAs("", "/pub/").first.document().file, (dir_ / "pub/index.htm").string());
}

}  // namespace
}  // namespace qh
