#include "server/settings/folder_name_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "server/settings/folder_table.h"

namespace fs = std::filesystem;

namespace qh {
namespace {

// The published folder is reached through two links, the second named in
// the first's text and lying outside the name's own ancestors:
//   top/site -> ../elsewhere/current, elsewhere/current -> ../real
//   published folder: top/site/photos (really real/photos)
class FolderNameWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-names-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "top");
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directories(dir_ / "real/photos");
    fs::create_directories(dir_ / "other/photos");
    fs::create_directory_symlink("../real", dir_ / "elsewhere/current");
    fs::create_directory_symlink("../elsewhere/current", dir_ / "top/site");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Folder() const { return (dir_ / "top/site/photos").string(); }
  // The events the change caused are taken as the request thread would.
  void Settle() {
    io_.restart();
    io_.poll();
  }

  fs::path dir_;
  asio::io_context io_;
};

TEST_F(FolderNameWatchTest, AChangeAnywhereOnTheWayIsSeenWithoutLookingAtTheName) {
  struct Case {
    const char* change;
    std::function<void(const fs::path&)> make;
    bool still_named;
  };
  const Case cases[] = {
      {"the folder removed", [](const fs::path& d) { fs::remove(d / "real/photos"); }, false},
      {"the folder replaced", [](const fs::path& d) {
         fs::rename(d / "real/photos", d / "real/old");
         fs::create_directory(d / "real/photos");
       }, false},
      {"the first link retargeted", [](const fs::path& d) {
         fs::remove(d / "top/site");
         fs::create_directory_symlink("../other", d / "top/site");
       }, false},
      {"the second link, outside the name's ancestors, retargeted", [](const fs::path& d) {
         fs::remove(d / "elsewhere/current");
         fs::create_directory_symlink("../other", d / "elsewhere/current");
       }, false},
      {"an ancestor renamed", [](const fs::path& d) {
         fs::rename(d / "elsewhere", d / "moved");
       }, false},
      {"a neighbour added beside the folder", [](const fs::path& d) {
         fs::create_directory(d / "real/neighbour");
       }, true},
      {"a file added inside the folder", [](const fs::path& d) {
         std::ofstream(d / "real/photos/new.jpg") << "x";
       }, true},
  };
  FolderNameWatch watch(io_);
  FolderNameWatch::Wanted();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TearDown();
    SetUp();
    const auto held = HeldFolder::Open(Folder());
    ASSERT_TRUE(held);
    Settle();
    ASSERT_TRUE(held->StillNamed());
    c.make(dir_);
    Settle();
    EXPECT_EQ(held->StillNamed(), c.still_named);
  }
  FolderNameWatch::Unwanted();
}

// With no connection open the loop does not listen; a change made then is
// taken when the first connection opens, before its request is judged.
TEST_F(FolderNameWatchTest, AChangeWhileNoConnectionIsOpenIsTakenWhenOneOpens) {
  FolderNameWatch watch(io_);
  const auto held = HeldFolder::Open(Folder());
  fs::remove(dir_ / "top/site");
  fs::create_directory_symlink("../other", dir_ / "top/site");
  Settle();
  EXPECT_TRUE(held->StillNamed()) << "not yet read: nothing listens";
  FolderNameWatch::Wanted();
  EXPECT_FALSE(held->StillNamed());
  FolderNameWatch::Unwanted();
}

// Without a watch running (or once it has gone) the name is looked at itself.
TEST_F(FolderNameWatchTest, WithoutAWatchTheNameIsLookedAt) {
  auto held = HeldFolder::Open(Folder());
  ASSERT_TRUE(held);
  fs::rename(dir_ / "real", dir_ / "moved");
  EXPECT_FALSE(held->StillNamed());
  fs::rename(dir_ / "moved", dir_ / "real");
  EXPECT_TRUE(held->StillNamed());

  auto watch = std::make_unique<FolderNameWatch>(io_);
  held = HeldFolder::Open(Folder());
  EXPECT_TRUE(held->StillNamed());
  watch.reset();
  EXPECT_FALSE(held->StillNamed()) << "no longer told of changes, it is judged afresh";
}

}  // namespace
}  // namespace qh
