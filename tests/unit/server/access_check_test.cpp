#include "server/access/access_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/files/app_path.h"
#include "common/support/language.h"
#include "common/records/records.h"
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
    Write("settings/virtual.db.txt", "{virtual=family}{directory=/tmp}{groups=family}{default=deny}\r\n");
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
  AccessDecision Check(const std::string& user, const std::string& path, RouteOutcome& flag) {
    return CheckAs(user, path, flag).second;
  }
  // The request as the access check left it, with its decision.
  std::pair<RequestContext, AccessDecision> CheckAs(const std::string& user, const std::string& path,
                                                    RouteOutcome& flag) {
    Request http;
    http.peer_address = "127.0.0.1";
    http.user_name = user;
    http.password = "PW";
    RequestContext request(http);
    request.language = server_->languages().Site();
    request.settings = server_->settings();
    request.path = path;
    request.default_doc = "index.html";
    AccessDecision decision = CheckRequestAccess(*server_, request, flag);
    return {std::move(request), decision};
  }

  fs::path dir_;
  asio::io_context io_;
  std::unique_ptr<Server> server_;
};

TEST_F(AccessCheckTest, SignedInUserGetsHisLanguageForThatRequestOnly) {
  RouteOutcome flag = RouteOutcome::kSendDocument;
  auto [hans, decision] = CheckAs("hans", "/family/x.html", flag);
  EXPECT_TRUE(decision.allowed);
  EXPECT_EQ(hans.Caption("en_hello"), "Hallo");
  // The site's language is untouched: the next request, and a user without a
  // language of his own, see the configured one.
  EXPECT_EQ(server_->languages().Site().Text("en_hello"), "Hello");
  EXPECT_EQ(CheckAs("ann", "/family/x.html", flag).first.Caption("en_hello"), "Hello");
  EXPECT_EQ(CheckAs("", "/index.html", flag).first.Caption("en_hello"), "Hello");
  EXPECT_EQ(hans.Caption("en_hello"), "Hallo");
}

TEST_F(AccessCheckTest, SignInStoresBothTimesOfTheInjectedClock) {
  RouteOutcome flag = RouteOutcome::kSendDocument;
  AccessDecision decision = Check("ann", "/family/", flag);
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
  RouteOutcome flag = RouteOutcome::kSendDocument;
  EXPECT_FALSE(Check("ann", "/usr/page-bob.htt", flag).allowed);
  EXPECT_EQ(flag, RouteOutcome::kNotFound);
  flag = RouteOutcome::kSendDocument;
  EXPECT_TRUE(Check("ann", "/usr/page-ann.htt", flag).allowed);
  flag = RouteOutcome::kSendDocument;
  EXPECT_FALSE(Check("", "/usr/stat.htt", flag).allowed);
  EXPECT_EQ(flag, RouteOutcome::kNotAuthorised);
}

}  // namespace
}  // namespace qh
