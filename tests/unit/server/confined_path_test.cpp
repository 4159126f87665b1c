#include <gtest/gtest.h>

#include <filesystem>

#include "server/folders/confined_path.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// A published folder "site" (itself reached through a link "linked"), with a
// link inside it that stays inside, one that leads out, and a secret beside it.
class ResolvesInsideTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Write("real/site/pics/a.jpg", "a");
    Write("real/secret.txt", "s");
    fs::create_directory_symlink(Path("real/site"), Path("linked"));
    fs::create_directory_symlink(Path("real/site/pics"), Path("real/site/inner"));
    fs::create_directory_symlink(Path("real"), Path("real/site/out"));
    ForgetResolvedRoots();
  }
};

TEST_F(ResolvesInsideTest, OnlyPathsWhoseLinksStayInsideTheFolder) {
  struct Case {
    const char* root;
    const char* path;
    bool inside;
  };
  const Case cases[] = {
      {"real/site", "real/site/pics/a.jpg", true},
      {"real/site/", "real/site/pics/a.jpg", true},
      {"real/site", "real/site/pics/not-yet/b.jpg", true},
      {"real/site", "real/site/inner/a.jpg", true},
      {"real/site", "real/site/out/secret.txt", false},
      {"real/site", "real/site/out/site/pics/a.jpg", true},
      {"real/site", "real/site/../secret.txt", false},
      {"real/site", "real/site/pics/../../secret.txt", false},
      {"real/site", "real/secret.txt", false},
      {"real/site", "real/sitex/a.jpg", false},
      {"linked", "linked/pics/a.jpg", true},
      {"linked", "linked/out/secret.txt", false},
      {"linked", "real/site/pics/a.jpg", true},
      {"missing", "missing/a.jpg", true},
  };
  // Each case twice: the second time the folder's real path is remembered.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases)
      EXPECT_EQ(ResolvesInside(Path(c.root), Path(c.path)), c.inside)
          << c.root << " " << c.path << " round " << round;
}

// A link put in place of a plain folder after the first look is seen.
TEST_F(ResolvesInsideTest, ALinkMadeLaterIsSeen) {
  EXPECT_TRUE(ResolvesInside(Path("real/site"), Path("real/site/pics/a.jpg")));
  fs::rename(Path("real/site/pics"), Path("real/pics-moved"));
  fs::create_directory_symlink(Path("real/pics-moved"), Path("real/site/pics"));
  EXPECT_FALSE(ResolvesInside(Path("real/site"), Path("real/site/pics/a.jpg")));
}

}  // namespace
}  // namespace qh
