/*
 * Builds small folder trees with the ContentTreeTest fixture and runs TAutoPublish over them,
 * checking saved web pages beside their _files folders, containers that stand for the folders they
 * hold, folders the scan must not enter, the size rule and link handling. Most tests build a
 * finder from Places(), collect its raw finding texts with ScanTexts and compare the sorted lists
 * (Albums, MusicLibraries, Libraries, WebPages) after passing them through Short. The size test
 * shows the order of calls: ScanRoots gathers raw findings and SortResults applies MinimumSize
 * afterwards, so SortResults can be run again with another minimum on the same findings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "setup/content/auto_publish.h"
#include "unit/setup_content/content_fixture.h"

namespace qh::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Adds nothing to the fixture; it only gives these tests their own suite name.
class ContentScanTest : public ContentTreeTest {};

TEST_F(ContentScanTest, PagesSavedBesideTheirFolders) {
  Numbered("a/Holiday_files", 12, ".jpg");  // a page's folder, not an album
  Files("a", {"Holiday.htm"});
  Folder("b/Trip_files");
  Files("b", {"Trip_files.html", "Trip.htm"});  // the folder's own name is tried first
  Folder("c/Party_files");
  Files("c", {"PARTY.HTM"});  // found without regard to letter case
  Files("d/abc", {"x.txt"});
  Files("d", {".html"});  // "abc" has no stem: no page for it
  TAutoPublish finder(Places());
  // Each page is reported once as a "wp: " finding under its file name, in the letter case it has
  // on disk, so the c case yields PARTY.HTM and the d case yields nothing.
  EXPECT_THAT(
      ScanTexts(finder),
      UnorderedElementsAre("wp: ~/a/Holiday.htm", "wp: ~/b/Trip_files.html", "wp: ~/c/PARTY.HTM"));
  EXPECT_THAT(Short(finder.WebPages),
              UnorderedElementsAre("~/a/Holiday.htm", "~/b/Trip_files.html", "~/c/PARTY.HTM"));
}

TEST_F(ContentScanTest, ContainersArePublishedOnceForAllTheyHold) {
  Numbered("Albums/2004", 11, ".jpg");
  Numbered("Albums/2005", 11, ".JPG");
  Numbered("Albums2", 11, ".jpg");  // a sibling whose name begins like the container's
  Numbered("Music/rock", 11, ".mp3");
  Numbered("Music/jazz", 11, ".wma");
  Numbered("Mixed/rock", 11, ".mp3");
  Numbered("Mixed/pics", 11, ".jpg");
  Numbered("Films/a", 2, ".avi");
  Numbered("Films/b", 3, ".mpg");
  TAutoPublish finder(Places());
  const std::vector<std::string> raw = ScanTexts(finder);
  // A container follows what it holds; the disk's root is never a container.
  const auto at = [&](const std::string& text) {
    return std::find(raw.begin(), raw.end(), text) - raw.begin();
  };
  EXPECT_LT(at("pc: ~/Albums/2004"), at("cr:~/Albums"));
  EXPECT_LT(at("pc: ~/Albums/2005"), at("cr:~/Albums"));
  // Mixed holds a music folder and a picture folder and is still reported as a container.
  EXPECT_THAT(raw, Contains("cr:~/Mixed"));
  EXPECT_THAT(raw, ::testing::Not(Contains("cr:~")));
  // Albums2 stays an album of its own even though its name starts like Albums, while ~/Albums is
  // listed in place of 2004 and 2005.
  EXPECT_THAT(Short(finder.Albums), UnorderedElementsAre("~/Albums", "~/Albums2"));
  // The mp3 and the wma folders fold into one music library.
  EXPECT_THAT(Short(finder.MusicLibraries), ElementsAre("~/Music"));
  // Mixed, with music and pictures, and Films, with two and three videos, both go to Libraries.
  EXPECT_THAT(Short(finder.Libraries), UnorderedElementsAre("~/Mixed", "~/Films"));
}

TEST_F(ContentScanTest, AFileOrAFolderWithoutFindingEndsAContainer) {
  Numbered("Trips/2004", 11, ".jpg");
  Numbered("Trips/2005", 11, ".jpg");
  // list.txt is a file beside the year folders, so Trips is no container and each year stays an
  // album.
  Files("Trips", {"list.txt"});
  Numbered("Years/2006", 11, ".jpg");
  // An empty subfolder finds nothing and so keeps Years from becoming a container.
  Files("Years/empty", {});
  TAutoPublish finder(Places());
  // No "cr:" text at all: every finding is a picture folder.
  EXPECT_THAT(ScanTexts(finder), ::testing::Each(::testing::StartsWith("pc: ")));
  EXPECT_THAT(Short(finder.Albums),
              UnorderedElementsAre("~/Trips/2004", "~/Trips/2005", "~/Years/2006"));
}

TEST_F(ContentScanTest, ProgramDataWordsStopTheScan) {
  Numbered("plugins/skins", 12, ".jpg");  // never looked into
  Files("plugins", {"readme.txt"});
  Numbered("JavaShots", 12, ".jpg");      // found, but not large enough to publish
  Numbered("java", 2, ".avi");            // a video library is published all the same
  Numbered(".cache/thumbs", 12, ".jpg");  // hidden folders hold programs' data
  Numbered("program/www", 12, ".jpg");    // the program folder
  TAutoPublish finder(Places());
  // Only two findings remain: nothing inside plugins, .cache or program is reported, while
  // JavaShots and java themselves are still reported.
  EXPECT_THAT(ScanTexts(finder), UnorderedElementsAre("pc: ~/JavaShots", "lb: ~/java"));
  EXPECT_THAT(finder.Albums, IsEmpty());
  EXPECT_THAT(Short(finder.Libraries), ElementsAre("~/java"));
}

TEST_F(ContentScanTest, SmallFoldersAreNotPublished) {
  TAutoPublish finder(Places());
  struct Case {
    int minimum, files, folders;
    bool large;
  };
  // Reading the rows: with MinimumSize 2, 10 files are too few and 11 are enough, and two
  // subfolders pass only with a file beside them; MinimumSize 1 accepts 6 files, while MinimumSize
  // 6 rejects 30 files yet accepts 6 subfolders with one file.
  const Case cases[] = {{2, 10, 0, false}, {2, 11, 0, true},  {2, 1, 2, true}, {2, 0, 2, false},
                        {1, 6, 0, true},   {6, 30, 0, false}, {6, 1, 6, true}};
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own folder f0, f1 and so on, so files from earlier cases never count
    // toward later ones.
    const std::string folder = "f" + std::to_string(n++);
    Numbered(folder, c.files, ".jpg");
    for (int i = 0; i < c.folders; ++i) Folder(folder + "/sub" + std::to_string(i));
    // The same finder serves every row; IsLargeEnough is expected to use the MinimumSize set just
    // before the call.
    finder.MinimumSize = c.minimum;
    EXPECT_EQ(finder.IsLargeEnough(Path(folder)), c.large)
        << "N=" << c.minimum << " files=" << c.files << " folders=" << c.folders;
  }
  // The size rule applies when the findings are sorted.
  Numbered("scan/album", 6, ".jpg");
  // notes.txt keeps scan from being a container, so album is reported on its own.
  Files("scan", {"notes.txt"});
  finder.MinimumSize = 2;
  // Clears earlier results so that only this scan's findings are sorted.
  finder.ClearResults();
  finder.ScanRoots({Path("scan")});
  finder.SortResults();
  // Six pictures are too few at MinimumSize 2.
  EXPECT_THAT(finder.Albums, IsEmpty());
  finder.MinimumSize = 1;
  // Sorting again without a new scan, now with MinimumSize 1, publishes the same raw finding.
  finder.SortResults();
  EXPECT_THAT(Short(finder.Albums), ElementsAre("~/scan/album"));
}

TEST_F(ContentScanTest, LinksAreNotFollowedAndNoFolderIsReadTwice) {
  Numbered("tree/a", 12, ".jpg");
  Numbered("tree/b/c", 12, ".jpg");
  Numbered("outside", 12, ".jpg");
  namespace fs = std::filesystem;
  // A link back to the fixture's top folder would form a cycle if the scan followed it.
  fs::create_directory_symlink(dir_, dir_ / "tree/b/loop");             // back to the top
  // Leads out of the tree to outside, whose pictures would show up under tree if followed.
  fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/b/out");  // out of the tree
  // A file link among c's pictures; c is still expected to be found as an album.
  fs::create_symlink(dir_ / "outside/f0.jpg", dir_ / "tree/b/c/link.jpg");
  TAutoPublish finder(Places());
  // The control lets the test read how many folders the scan read.
  ScanControl control;
  finder.SetControl(&control);
  // The second root lies inside the first: it is not read again.
  finder.ScanRoots({Path("tree"), Path("tree/b")});
  std::vector<std::string> raw;
  for (const Finding& f : finder.RawFindings()) raw.push_back(Short(f.Text()));
  EXPECT_THAT(raw, UnorderedElementsAre("pc: ~/tree/a", "pc: ~/tree/b/c"));
  // Four folders means neither link was read as a folder and tree/b, given again as a root, was
  // not counted a second time.
  EXPECT_EQ(control.Snapshot().folders, 4u);  // tree, a, b, c
}

TEST_F(ContentScanTest, OneFolderAsTheCommandLinePublishingUsesIt) {
  const std::string album = Numbered("x/album", 3, ".gif");
  const std::string page_folder = Folder("x/Holiday_files");
  Files("x", {"Holiday.html", "note.txt"});
  TAutoPublish finder(Places());
  // ClassifyFolder gives the content flags of one path: MostlyPictures for three gifs, and 0 both
  // for a file and for a missing path.
  EXPECT_EQ(finder.ClassifyFolder(album), unsigned{MostlyPictures});
  EXPECT_EQ(finder.ClassifyFolder(Path("x/note.txt")), 0u);
  EXPECT_EQ(finder.ClassifyFolder(Path("missing")), 0u);
  // The trailing slash on the path is accepted.
  EXPECT_TRUE(finder.RecordFolder(album + "/", MostlyPictures));
  // A page folder recorded with flags 0 is still taken, and reported as the page Holiday.html
  // beside it.
  EXPECT_TRUE(finder.RecordFolder(page_folder, 0));
  // A folder whose flags show a subfolder and another file is refused.
  EXPECT_FALSE(finder.RecordFolder(Path("x/none"), HasSubfolder | HasOtherFile));
  std::vector<std::string> raw;
  for (const Finding& f : finder.RawFindings()) raw.push_back(Short(f.Text()));
  // Findings appear in recording order, the page folder under its page file's name.
  EXPECT_THAT(raw, ElementsAre("pc: ~/x/album", "wp: ~/x/Holiday.html"));
}

}  // namespace
}  // namespace qh::test
