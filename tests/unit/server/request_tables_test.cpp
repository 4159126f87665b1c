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
  EXPECT_TRUE(photos.rule.guards && photos.rule.default_allows);
  EXPECT_EQ(table.Find("web")->index, "start.html");
  EXPECT_EQ(table.Find("web")->kind, FolderKind::kPlain);
  EXPECT_EQ(table.records().size(), 4u);
}

class PlacesTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    saved_ = ProgramFolder();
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
  EXPECT_EQ(table.Find("late")->Root(), Path("late") + "/");
}

TEST_F(PlacesTest, UploadPlacesHoldTheirFilesWhereverTheyAreReachedFrom) {
  const std::string upload = Write("ftp/in/a.htt", "x");
  const std::string own = Write("www/page.htt", "x");
  fs::create_directory_symlink(dir_ / "ftp/in", dir_ / "www/linked");
  const UploadRoots roots({"{virtual=in}{directory=" + Path("ftp/in") + "}{type=upload}",
                           "{virtual=dl}{directory=" + Path("www") + "}{type=download}"});
  EXPECT_TRUE(roots.Holds(upload));
  EXPECT_TRUE(roots.Holds(Path("www/linked/a.htt"))) << "judged by where the file really is";
  EXPECT_TRUE(roots.Holds(Path("ftp/in/new.htt"))) << "a file still to come";
  EXPECT_FALSE(roots.Holds(own)) << "a download folder takes no uploads";
  EXPECT_FALSE(roots.Holds(""));
  // The message store, made after the table was read, holds uploads from then on.
  const std::string message = Write("prog/msg/m.htt", "x");
  EXPECT_TRUE(roots.Holds(message));
}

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
    for (const std::string& page : pages) any = any || UrlSelects(GetField(page, "url"), c.path);
    EXPECT_EQ(any, c.selected) << c.path << ": the parsed urls agree with each page's own test";
  }
  EXPECT_FALSE(WizardUrls().Selects("/cmd/user"));
}

}  // namespace
}  // namespace qh
