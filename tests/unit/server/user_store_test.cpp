/*
 * Checks that every UserStore change is written to the user file at once and that a failed write
 * leaves the table in memory as it was. Each test gets a fresh folder under the temp directory,
 * named with the process id, holding a one-line user file that SetUp loads into store_. File reads
 * that file back so a test can compare it with what Put and Replace reported.
 */
#include "server/users/user_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/records/record_file.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

class UserStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-users-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "user.db.txt", std::ios::binary) << "{user=ann}{groups=family}\r\n";
    store_.Load();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File() const {
    std::string text;
    ReadWholeFile((dir_ / "user.db.txt").string(), text);
    return text;
  }

  // dir_ must be declared before store_, because store_'s initializer reads it; SetUp then
  // computes the same path again and rebuilds the folder before Load.
  fs::path dir_ = fs::temp_directory_path() / ("qh-users-" + std::to_string(::getpid()));
  UserStore store_{(dir_ / "user.db.txt").string()};
};

TEST_F(UserStoreTest, ChangesAreSavedAtOnce) {
  // Keys match without regard to case: "ANN" replaces the loaded line instead of adding one, and
  // "Bob" finds the record put under "bob".
  EXPECT_EQ(store_.Put("ANN", "{user=ann}{groups=admin}"), StoreResult::kSaved);
  EXPECT_EQ(store_.Put("bob", "{user=bob}"), StoreResult::kSaved);
  EXPECT_EQ(File(), "{user=ann}{groups=admin}\r\n{user=bob}\r\n");
  EXPECT_EQ(store_.Find("Bob"), "{user=bob}");

  // Replace swaps in the whole table, so the second user's line drops out of the file.
  EXPECT_EQ(store_.Replace({"{user=ann}"}), StoreResult::kSaved);
  EXPECT_EQ(File(), "{user=ann}\r\n");
}

// A file that cannot be written: every change says so and the table in memory
// is what the file still holds.
TEST_F(UserStoreTest, AFailedSaveLeavesTheTableAsItWas) {
  // A directory where the file was makes every save fail, while the table loaded in SetUp stays in
  // memory.
  fs::remove(dir_ / "user.db.txt");
  fs::create_directory(dir_ / "user.db.txt");
  const RecordTable before = store_.table();
  EXPECT_EQ(store_.Put("ann", "{user=ann}{groups=admin}"), StoreResult::kNotSaved);
  EXPECT_EQ(store_.Put("bob", "{user=bob}"), StoreResult::kNotSaved);
  EXPECT_EQ(store_.Replace({}), StoreResult::kNotSaved);
  EXPECT_EQ(store_.table(), before);
}

}  // namespace
}  // namespace qh
