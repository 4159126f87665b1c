// Messages and uploads are as private as the folder they are stored under:
// a user's folder made below a private msg/ is private, and so is what lands in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plugins/notes/notes_store.h"
#include "support/temp_folder_test.h"

namespace qh::test {
namespace {

using PrivateStoreTest = TempFolderTest;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(PrivateStoreTest, StoredFilesAndTheirFoldersFollowTheMessageFolder) {
  const struct {
    mode_t msg, folder, message, upload_shared;  // upload: its group's and others' bits
  } cases[] = {
      {0700, 0700, 0400, 0},            // owner only
      {02750, 02750, 0440, 040},        // the owner let a group read
      {0755, 0755, 0444, 044},          // an open folder, as a site's public folder is
  };
  for (const auto& c : cases) {
    const std::string msg = Path("msg" + std::to_string(c.msg));
    ASSERT_EQ(::mkdir(msg.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(msg.c_str(), c.msg), 0);
    const std::string folder = msg + "/ann/";
    const std::string message = notes::WriteMessage(folder, "{from=ann}", "hello", 1);
    const std::string upload = notes::StoreUpload(folder, "pic.jpg", "bytes");
    EXPECT_EQ(ModeOf(folder), c.folder) << std::oct << c.msg;
    EXPECT_EQ(ModeOf(folder + message), c.message) << std::oct << c.msg;
    EXPECT_EQ(ModeOf(folder + upload) & 0077, c.upload_shared) << std::oct << c.msg;
  }
}

}  // namespace
}  // namespace qh::test
