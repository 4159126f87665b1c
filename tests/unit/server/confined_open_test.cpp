#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/files/app_path.h"
#include "server/folders/confined_path.h"
#include "server/folders/document_path.h"
#include "server/folders/visitor_files.h"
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
  request.ChooseDocument(Path("root/Sub/f.txt"), Path("root") + "/");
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


// The web's document: the check that it stays inside is its open, beneath the
// site root held since the load (or opened by name when it is not held), and
// the file answer sends the file that check opened.
class DocumentOpenTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    saved_program_ = ProgramFolder();
    SetProgramFolder(Path("prog") + "/");
    fs::create_directories(Path("prog/msg"));
    Write("root/in.txt", "inside");
    Write("outside/f.txt", "secret");
    fs::create_directory_symlink("../outside", Path("root/out"));
    fs::create_symlink(Path("outside/f.txt"), Path("root/abs"));
    fs::create_symlink(Path("root/in.txt"), Path("root/back"));  // absolute, back inside
    fs::create_symlink("loop", Path("root/loop"));
  }
  void TearDown() override {
    UseWalkingOpensOnly(false);
    SetProgramFolder(saved_program_);
    TempFolderTest::TearDown();
  }

  RequestContext Request(const std::string& name, bool held, bool follow_links = false) const {
    auto settings = std::make_shared<Settings>();
    settings->site_root = Path("root") + "/";
    if (held) settings->site_root_held = HeldFolder::Open(settings->site_root);
    RequestContext request{qh::Request{}};
    request.settings = settings;
    request.ChooseDocument({Path("root/" + name), settings->site_root, {}, follow_links});
    return request;
  }

  std::string saved_program_;
};

TEST_F(DocumentOpenTest, TheCheckOpensTheDocumentAndRefusesOnlyWhatLeadsOut) {
  struct Case {
    const char* name;
    bool follow_links;
    bool inside;
    bool kept;  // the file is kept open for the answer
  };
  const Case cases[] = {
      {"in.txt", false, true, true},
      {"out/f.txt", false, false, false},
      {"out/missing.txt", false, false, false},  // missing beyond a link out: still out
      {"abs", false, false, false},
      {"back", false, true, true},
      {"missing.txt", false, true, false},  // what is missing cannot lead out
      {"loop", false, false, false},
      {"out/f.txt", true, true, false},  // the owner lets links lead anywhere: no check
  };
  for (const bool held : {true, false}) {
    for (const bool walking : {false, true}) {
      UseWalkingOpensOnly(walking);
      for (const Case& c : cases) {
        RequestContext request = Request(c.name, held, c.follow_links);
        const std::string label = std::string(c.name) + (held ? " held" : "") + (walking ? " walking" : "");
        EXPECT_EQ(OpenDocumentInside(request), c.inside) << label;
        EXPECT_EQ(static_cast<bool>(request.opened_document.file), c.kept) << label;
      }
    }
  }
}

TEST_F(DocumentOpenTest, TheAnswerIsTheFileTheCheckOpened) {
  const UploadRoots uploads(RecordTable{});
  for (const bool held : {true, false}) {
    RequestContext request = Request("in.txt", held);
    ASSERT_TRUE(OpenDocumentInside(request));
    // Swapped for a link out after the check: the answer is still the file checked.
    fs::rename(Path("root/in.txt"), Path("root/was.txt"));
    fs::create_symlink(Path("outside/f.txt"), Path("root/in.txt"));
    const std::optional<Reply> reply = DocumentFileReply(request, uploads);
    ASSERT_TRUE(reply && reply->kind == Reply::Kind::kFile);
    EXPECT_EQ(ReadAll(reply->file), "inside");
    EXPECT_FALSE(reply->inert);
    // Opened again by name (another document, say), the link out is refused.
    EXPECT_FALSE(DocumentFileReply(request, uploads));
    fs::remove(Path("root/in.txt"));
    fs::rename(Path("root/was.txt"), Path("root/in.txt"));
  }
}

// A file opened beneath a held folder that no upload place touches is not
// resolved again to tell whether a visitor put it there; one that is, is.
TEST_F(DocumentOpenTest, FilesInUploadPlacesStayInertBeneathAHeldFolder) {
  Write("root/ftp/up.txt", "up");
  const UploadRoots uploads({"{virtual=in}{directory=" + Path("root/ftp") + "}{type=upload}"});
  for (const char* name : {"in.txt", "ftp/up.txt"}) {
    RequestContext request = Request(name, true);
    const std::optional<Reply> reply = DocumentFileReply(request, uploads);
    ASSERT_TRUE(reply) << name;
    EXPECT_EQ(reply->inert, std::string(name) == "ftp/up.txt") << name;
  }
  EXPECT_TRUE(uploads.Touches(Path("root") + "/"));
  EXPECT_TRUE(uploads.Touches(Path("root/ftp/deeper") + "/"));
  EXPECT_FALSE(uploads.Touches(Path("outside") + "/"));
}

}  // namespace
}  // namespace qh
