/*
 * Checks that a title stored on a file as a user attribute can be written, read back and replaced,
 * and that reads and writes fail quietly where no attribute can be kept. Each test gets a fresh
 * per-process folder holding one small picture file. SetUp skips the test when IsNtfsPath reports
 * that this folder cannot hold attributes, so these checks only run on a file system that keeps
 * them.
 */
#include "common/files/document_title.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qh {
namespace {

namespace fs = std::filesystem;

class DocumentTitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-title-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "beach.jpg").string();
    std::ofstream(path_) << "picture";
    if (!IsNtfsPath(dir_.string())) GTEST_SKIP() << "the temporary folder keeps no user attributes";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

TEST_F(DocumentTitleTest, WrittenTitleIsReadBackAndReplaced) {
  EXPECT_EQ(ReadDocumentTitle(path_), "");
  ASSERT_TRUE(WriteDocumentTitle(path_, "Beach at <dawn> & \"dusk\""));
  EXPECT_EQ(ReadDocumentTitle(path_), "Beach at <dawn> & \"dusk\"");
  const std::string long_title(1000, 't');  // past the first read buffer
  ASSERT_TRUE(WriteDocumentTitle(path_, long_title));
  EXPECT_EQ(ReadDocumentTitle(path_), long_title);
  // A shorter title written after a longer one must replace it entirely, with no tail of the
  // thousand-byte value left behind.
  ASSERT_TRUE(WriteDocumentTitle(path_, "Beach"));
  EXPECT_EQ(ReadDocumentTitle(path_), "Beach");
}

TEST_F(DocumentTitleTest, ReadOnlyFileGetsItsTitleAndStaysReadOnly) {
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  ASSERT_TRUE(WriteDocumentTitle(path_, "Dunes"));
  EXPECT_EQ(ReadDocumentTitle(path_), "Dunes");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The set-ID and sticky bits are included in the comparison, so a write that opens the file for
  // a moment must leave exactly 0444 afterwards.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(DocumentTitleTest, MissingFilesAndPlacesWithoutAttributesFail) {
  const std::string missing = (dir_ / "missing.jpg").string();
  EXPECT_FALSE(WriteDocumentTitle(missing, "x"));
  EXPECT_EQ(ReadDocumentTitle(missing), "");
  // The missing file and the existing one sit in the same folder, so the answer depends on the
  // path existing, not only on its folder.
  EXPECT_FALSE(IsNtfsPath(missing));
  EXPECT_TRUE(IsNtfsPath(path_));
  // procfs answers attribute requests with "not supported".
  EXPECT_FALSE(IsNtfsPath("/proc/self/status"));
}

}  // namespace
}  // namespace qh
