/*
 * Tests the process-wide cache of open file descriptors that held folders keep for requests. Each
 * test sets a limit of 4 through the static KeptFiles::SetLimit and builds folders under the
 * temporary folder. It then asks for files through Ask, which first looks in the folder's kept
 * files and otherwise opens the file and offers it for keeping. The first test counts descriptors
 * in /proc/self/fd to show that kept files close with their folders. The second shows that nothing
 * is kept without a running FolderNameWatch or a limit.
 */
#include "server/settings/kept_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "server/folders/confined_path.h"
#include "server/settings/folder_table.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// Counts this process's open descriptors by listing /proc/self/fd, which exists only on Linux. The
// listing's own directory descriptor is counted the same way on every call, so differences between
// calls stay exact.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class KeptFilesTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The limit is static and shared by the whole process, so it is set for each test and put back
    // to 0 in TearDown, keeping it from leaking into later tests.
    KeptFiles::SetLimit(4);
  }
  void TearDown() override {
    KeptFiles::SetLimit(0);
    TempFolderTest::TearDown();
  }

  // A held folder of its own with count files in a sub-folder.
  HeldFolderPtr Folder(const std::string& name, int count) {
    for (int i = 0; i < count; ++i) Write(name + "/sub/" + std::to_string(i), "x");
    return HeldFolder::Open(Path(name));
  }
  // Asks for file i of folder as a request does: "found" kept, else
  // opened and "kept", or only "opened".
  static std::string Ask(const HeldFolder& folder, int i) {
    const std::string relative = "sub/" + std::to_string(i);
    if (folder.kept_files().Find(folder.fd(), relative)) return "found";
    const auto path = ConfinedPath::Make("/unused", relative);
    FileHandle file = path->OpenLinklessIn(folder.fd(), O_RDONLY);
    if (!file) return "missing";
    // The test reads a true checked_status on the handle Keep gives back as taken into the cache.
    // Otherwise the handle is only the opened file, and it closes when Ask returns.
    file = folder.kept_files().Keep(folder.fd(), path->segments(), relative, std::move(file));
    return file.checked_status() ? "kept" : "opened";
  }

  asio::io_context io_;
};

TEST_F(KeptFilesTest, TheProcessKeepsAtMostItsLimitAndOneFolderHalfOfIt) {
  FolderNameWatch watch(io_);
  const std::size_t descriptors = OpenDescriptors();
  {
    const HeldFolderPtr a = Folder("a", 3), b = Folder("b", 3), c = Folder("c", 1);
    const std::size_t with_folders = OpenDescriptors();
    // Trace with limit 4: a's share is 2, so keeping file 2 pushes out file 0, the least recently
    // used of files 0 and 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(*a, i), "kept") << i;
    EXPECT_EQ(KeptFiles::Count(), 2u) << "a folder keeps half the limit";
    EXPECT_EQ(Ask(*a, 2), "found");
    EXPECT_EQ(Ask(*a, 0), "kept") << "in place of the least recently used, 1";
    EXPECT_EQ(Ask(*a, 2), "found");
    EXPECT_EQ(Ask(*b, 0), "kept");
    EXPECT_EQ(Ask(*b, 1), "kept");
    EXPECT_EQ(KeptFiles::Count(), 4u);
    EXPECT_EQ(Ask(*c, 0), "opened") << "all taken, and nothing of its own to give up";
    // Four kept descriptors stay open beyond the folders' own, while c's opened file was closed
    // when Ask returned.
    EXPECT_EQ(OpenDescriptors(), with_folders + 4);
  }
  EXPECT_EQ(KeptFiles::Count(), 0u) << "closed with their folders";
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(KeptFilesTest, NothingIsKeptThatCouldChangeUnseen) {
  const HeldFolderPtr folder = Folder("a", 1);
  EXPECT_EQ(Ask(*folder, 0), "opened") << "no watch runs";
  FolderNameWatch watch(io_);
  const HeldFolderPtr watched = Folder("b", 1);
  KeptFiles::SetLimit(0);
  EXPECT_EQ(Ask(*watched, 0), "opened") << "no limit set";
  KeptFiles::SetLimit(4);
  EXPECT_EQ(Ask(*watched, 0), "kept");
  EXPECT_EQ(Ask(*watched, 0), "found");
  Write("b/sub/0", "rewritten");
  EXPECT_EQ(Ask(*watched, 0), "found") << "new contents are read through the same descriptor";
  // Before the watch's news is read (nothing reads it here), the file's own
  // status tells that it is gone.
  fs::remove(Path("b/sub/0"));
  // Find sees the removal through the kept file's status and the fresh open fails, so Ask answers
  // missing.
  EXPECT_EQ(Ask(*watched, 0), "missing");
  watched->kept_files().Clear();
  EXPECT_EQ(KeptFiles::Count(), 0u);
}

}  // namespace
}  // namespace qh
