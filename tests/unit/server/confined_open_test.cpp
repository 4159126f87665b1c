#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "server/folders/confined_path.h"
#include "server/folders/document_path.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const FileHandle& file) {
  char buffer[64];
  const ssize_t n = ::pread(file.get(), buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// root/Sub is a real folder inside the root; root/alt is a link to a folder
// outside it that holds a file of the same name. A second thread exchanges the
// two names as fast as it can, so that any gap between checking a name and
// opening it would be hit.
class SwappedLinkTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Write("root/Sub/f.txt", "inside");
    Write("outside/f.txt", "secret");
    fs::create_directory_symlink(Path("outside"), Path("root/alt"));
  }
  void TearDown() override {
    UseWalkingOpensOnly(false);
    TempFolderTest::TearDown();
  }

  struct Seen {
    int inside = 0;
    int refused = 0;
    int secret = 0;
  };

  // Opens name below the root while the swapper runs, until both outcomes have
  // been seen often enough (or a bound is reached on a machine too busy to
  // interleave the threads).
  template <typename OpenFn>
  Seen OpenWhileSwapping(OpenFn open) {
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      const std::string a = Path("root/Sub"), b = Path("root/alt");
      while (!stop.load())
        ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    Seen seen;
    for (int i = 0; i < 200000 && (seen.inside < 200 || seen.refused < 200); ++i) {
      const FileHandle file = open();
      const std::string text = file ? ReadAll(file) : std::string();
      if (text == "secret") ++seen.secret;
      else if (text == "inside") ++seen.inside;
      else ++seen.refused;
    }
    stop = true;
    swapper.join();
    return seen;
  }
};

TEST_F(SwappedLinkTest, ANameIsCheckedAndOpenedInOneStep) {
  for (const bool walking : {false, true}) {
    UseWalkingOpensOnly(walking);
    // The exact spelling, and one whose letter case is matched on the way.
    for (const char* name : {"Sub/f.txt", "sub/F.TXT"}) {
      const ConfinedPath path = *ConfinedPath::Make(Path("root"), name);
      const Seen seen = OpenWhileSwapping([&] { return path.Open(O_RDONLY); });
      EXPECT_EQ(seen.secret, 0) << name << (walking ? " walking" : "");
      EXPECT_GT(seen.inside, 0) << name << (walking ? " walking" : "");
    }
  }
}

// The web's file answer opens the mapped document the same way.
TEST_F(SwappedLinkTest, TheWebDocumentIsOpenedInsideItsFolder) {
  RequestContext request{Request{}};
  request.document_root = Path("root") + "/";
  request.document = Path("root/Sub/f.txt");
  request.doc_dir = Path("root/Sub/");
  const Seen seen = OpenWhileSwapping([&] { return OpenDocumentFile(request); });
  EXPECT_EQ(seen.secret, 0);
  EXPECT_GT(seen.inside, 0);
}

// What a root's owner allows: links that lead out are followed only when the
// folder's policy says so; ".." never.
class ConfinedPolicyTest : public test::TempFolderTest {};

TEST_F(ConfinedPolicyTest, LinksLeadOutOnlyWhereTheOwnerAllows) {
  Write("root/in.txt", "in");
  fs::create_directories(Path("root/sub"));
  Write("outside/f.txt", "out");
  fs::create_directory_symlink(Path("outside"), Path("root/out"));
  fs::create_directory_symlink(Path("root"), Path("root/sub/abs"));  // absolute, back inside
  fs::create_directory_symlink("..", Path("root/sub/rel"));
  fs::create_directory_symlink("../../root", Path("root/sub/up"));  // out and back in
  struct Case {
    LinkPolicy links;
    const char* name;
    bool opens;
  };
  const Case cases[] = {
      {LinkPolicy::kStayInside, "IN.TXT", true},
      {LinkPolicy::kStayInside, "out/f.txt", false},
      {LinkPolicy::kLeadAnywhere, "out/f.txt", true},
      {LinkPolicy::kLeadAnywhere, "OUT/F.TXT", true},
      {LinkPolicy::kStayInside, "sub/abs/in.txt", true},
      {LinkPolicy::kStayInside, "Sub/Rel/In.txt", true},
      {LinkPolicy::kStayInside, "sub/up/in.txt", false},
  };
  for (const bool walking : {false, true}) {
    UseWalkingOpensOnly(walking);
    for (const Case& c : cases) {
      const FileHandle file = ConfinedPath::Make(Path("root"), c.name, c.links)->Open(O_RDONLY);
      EXPECT_EQ(static_cast<bool>(file), c.opens) << c.name << (walking ? " walking" : "");
    }
  }
  UseWalkingOpensOnly(false);
  EXPECT_FALSE(ConfinedPath::Make(Path("root"), "out/../../outside/f.txt", LinkPolicy::kLeadAnywhere));
  // A document is opened below the folder it was mapped in, and nowhere else.
  EXPECT_FALSE(ConfinedPath::Below(Path("root"), Path("rootx/in.txt")));
  EXPECT_EQ(ConfinedPath::Below(Path("root") + "/", Path("root/a/b"))->segments(),
            (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace qh
