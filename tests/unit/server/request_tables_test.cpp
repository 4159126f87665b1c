// The tables a request reads, parsed once: the virtual folders found by name,
// the forms editor's addresses, the places that hold visitors' uploads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/files/app_path.h"
#include "server/folders/visitor_files.h"
#include "server/settings/folder_table.h"
#include "server/settings/wizard_pages.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// Find compares the whole name with every {virtual=} field of each record, ignoring case. The
// first matching record wins, an empty name finds an empty field, and a prefix or a name with
// extra bytes finds nothing.
TEST(FolderTable, FindsEveryNamedFolderAsTheRecordSearchDid) {
  const FolderTable table({"{virtual=Photos}{directory=/p}{type=album}{default=allow}",
                           "{virtual=photos}{directory=/second}{type=music}",
                           "{virtual=web}{alias=x}{virtual=old}{directory=/w}{index=start.html}",
                           "{virtual=}{directory=/empty}"});
  struct Case {
    const char* name;
    const char* directory;  // "" when nothing is found
  } cases[] = {
      {"photos", "/p"},  // letter case ignored; the first record wins
      {"PHOTOS", "/p"},  {"web", "/w"},  {"old", "/w"},  // any {virtual=} field of a record
      {"", "/empty"},    {"phot", ""},   {"photos}", ""}, {"nothing", ""},
  };
  for (const Case& c : cases) {
    const VirtualFolder* folder = table.Find(c.name);
    EXPECT_EQ(folder ? folder->directory : std::string(), c.directory) << c.name;
  }
  const VirtualFolder& photos = *table.Find("photos");
  EXPECT_EQ(photos.kind, FolderKind::kAlbum);
  // "{default=allow}" makes the record's rule both guarding and allowing by default.
  EXPECT_TRUE(photos.rule.guards && photos.rule.default_allows);
  EXPECT_EQ(table.Find("web")->index, "start.html");
  // A record with no {type=} field is a plain folder.
  EXPECT_EQ(table.Find("web")->kind, FolderKind::kPlain);
  // records() keeps every record, including the duplicate name and the empty one.
  EXPECT_EQ(table.records().size(), 4u);
}

// Each test points the program folder at a "prog" folder inside its temporary folder and restores
// the earlier program folder afterwards, so nothing leaks into other tests.
class PlacesTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    saved_ = ProgramFolder();
    // The program folder is given with its trailing '/'.
    SetProgramFolder(Path("prog") + "/");
    fs::create_directories(dir_ / "prog");
  }
  void TearDown() override {
    SetProgramFolder(saved_);
    TempFolderTest::TearDown();
  }
  std::string saved_;
};

TEST_F(PlacesTest, FolderMadeAfterTheTableIsFoundWhenAsked) {
  const FolderTable table({"{virtual=late}{directory=" + Path("late") + "}"});
  fs::create_directories(dir_ / "late");
  // Root() looks the folder up when it is asked for, so a folder made after the table was built is
  // still found, and the result ends in '/'.
  EXPECT_EQ(table.Find("late")->Root(), Path("late") + "/");
}

TEST_F(PlacesTest, UploadPlacesHoldTheirFilesWhereverTheyAreReachedFrom) {
  const std::string upload = Write("ftp/in/a.htt", "x");
  const std::string own = Write("www/page.htt", "x");
  // The link puts the upload folder inside the download folder, so the same file can be reached
  // through both.
  fs::create_directory_symlink(dir_ / "ftp/in", dir_ / "www/linked");
  const UploadRoots roots({"{virtual=in}{directory=" + Path("ftp/in") + "}{type=upload}",
                           "{virtual=dl}{directory=" + Path("www") + "}{type=download}"});
  EXPECT_TRUE(roots.Holds(upload));
  EXPECT_TRUE(roots.Holds(Path("www/linked/a.htt"))) << "judged by where the file really is";
  EXPECT_TRUE(roots.Holds(Path("ftp/in/new.htt"))) << "a file still to come";
  // Only {type=upload} records make upload places. A download folder holds nothing, even a file it
  // contains directly.
  EXPECT_FALSE(roots.Holds(own)) << "a download folder takes no uploads";
  EXPECT_FALSE(roots.Holds(""));
  // The message store, made after the table was read, holds uploads from then on.
  const std::string message = Write("prog/msg/m.htt", "x");
  EXPECT_TRUE(roots.Holds(message));
}

// Counts this process's open descriptors through /proc/self/fd. The iterator's own descriptor is
// counted in every call alike, so differences between two counts stay exact.
size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Each folder that exists at load is held open until the table goes; a name
// that no longer leads to the folder held is noticed.
TEST_F(PlacesTest, FoldersAreHeldOpenWhileTheTableLives) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  const size_t before = OpenDescriptors();
  {
    const FolderTable table({"{virtual=a}{directory=" + Path("a") + "}",
                             "{virtual=b}{directory=" + Path("b") + "}",
                             "{virtual=gone}{directory=" + Path("gone") + "}"});
    // Only the two folders that exist at load are held open. The missing "gone" folder holds
    // nothing.
    EXPECT_EQ(OpenDescriptors(), before + 2);
    const HeldFolder* a = table.HeldRoot(Path("a") + "/");
    ASSERT_TRUE(a);
    // The held root is found by its path with or without the trailing '/'.
    EXPECT_EQ(table.HeldRoot(Path("a")), a) << "with or without the '/' at its end";
    EXPECT_FALSE(table.HeldRoot(Path("gone")));
    EXPECT_FALSE(table.HeldRoot(Path("c")));
    EXPECT_TRUE(a->StillNamed());
    fs::rename(dir_ / "a", dir_ / "moved");
    fs::create_directories(dir_ / "a");
    // StillNamed checks whether the name still leads to the folder that is held open. After the
    // rename it does not, while real() keeps the path recorded at load.
    EXPECT_FALSE(a->StillNamed()) << "another folder now has its name";
    EXPECT_EQ(a->real(), Path("a") + "/");
  }
  // Destroying the table closes every descriptor it held.
  EXPECT_EQ(OpenDescriptors(), before);
}

// A page's url selects a path equal to it, or equal to it followed by '-' and anything. Pages with
// no url are ignored, and a longer, shorter or differently placed name does not match.
TEST(WizardUrls, SelectTheUrlAndTheUrlWithAKey) {
  const RecordTable pages = {"{url=/cmd/user}{page=user}", "{url=/cmd/users}{page=users}",
                             "{page=nourl}", "{url=/other}{page=other}"};
  const WizardUrls urls(pages);
  struct Case {
    const char* path;
    bool selected;
  } cases[] = {
      {"/cmd/user", true},   {"/cmd/users", true},  {"/cmd/user-ann", true}, {"/cmd/user-", true},
      {"/cmd/users-a-b", true}, {"/other-x", true}, {"/cmd/usersx", false},  {"/cmd/use", false},
      {"/cmd/x-user", false},  {"/small.bin", false}, {"/", false},         {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urls.Selects(c.path), c.selected) << c.path;
    bool any = false;
    // Checks each case against every page's own UrlSelects, so the parsed WizardUrls and the
    // per-page test cannot drift apart.
    for (const std::string& page : pages) any = any || UrlSelects(GetField(page, "url"), c.path);
    EXPECT_EQ(any, c.selected) << c.path << ": the parsed urls agree with each page's own test";
  }
  // A default-built WizardUrls has no urls and selects nothing.
  EXPECT_FALSE(WizardUrls().Selects("/cmd/user"));
}

}  // namespace
}  // namespace qh
