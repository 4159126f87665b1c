// Who may use a program folder whose data is kept for a group: the packaged
// layout (program folder links into a 0750 data folder), seen by an ordinary
// account in a child process.
#include "common/support/data_access.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qh {
namespace {

namespace fs = std::filesystem;

class DataAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    nobody_ = ::getpwnam("nobody");
    if (!nobody_) GTEST_SKIP() << "no account nobody";
    root_ = fs::path(::testing::TempDir()) / "data-access";
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/settings");
    fs::create_directories(root_ / "prog");
    std::ofstream(root_ / "data/settings/system.db.txt") << "{const=serverconf}\r\n";
    fs::create_symlink(root_ / "data/settings", root_ / "prog/settings");
    // The data folder: owner root, group root, nobody else inside.
    fs::permissions(root_ / "data", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    for (const fs::path& p : {root_, root_.parent_path()})
      fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // What the account nobody is told, with the given extra groups.
  std::string AsNobody(std::vector<gid_t> groups) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(out[0]);
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(nobody_->pw_gid) != 0 ||
          ::setuid(nobody_->pw_uid) != 0)
        ::_exit(2);
      const auto refusal = DataAccessRefusal((root_ / "prog").string() + "/");
      const std::string text = refusal ? *refusal : "allowed";
      ssize_t ignored = ::write(out[1], text.data(), text.size());
      (void)ignored;
      ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
  }

  const passwd* nobody_ = nullptr;
  fs::path root_;
};

TEST_F(DataAccess, AnOutsiderIsToldWhichGroupToJoinAndAMemberIsLetIn) {
  const std::string outsider = AsNobody({});
  EXPECT_NE(outsider.find("the group \"root\""), std::string::npos) << outsider;
  EXPECT_NE(outsider.find("sudo adduser nobody root"), std::string::npos) << outsider;
  EXPECT_NE(outsider.find("log in again"), std::string::npos) << outsider;
  EXPECT_EQ(AsNobody({0}), "allowed");
}

}  // namespace
}  // namespace qh
