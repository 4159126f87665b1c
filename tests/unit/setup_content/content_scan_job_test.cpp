/*
 * Checks ContentScanJob, which scans the given roots into a TAutoPublish away from the calling
 * thread: once waited for, it must find what a direct ScanRoots finds and call its finish
 * callback. A cancel made before the scan leaves no findings; one made while it runs ends the
 * worker with only findings that a full scan would also make. Progress counts the folders visited.
 */
#include "setup/content/content_scan_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "unit/setup_content/content_fixture.h"

namespace qh::test {
namespace {

using ::testing::IsEmpty;

class ContentScanJobTest : public ContentTreeTest {
 protected:
  // Each group holds pictures, songs, films and a site of 11 pages, plus a note in the group
  // folder itself, so each group adds five folders.
  void MakeTree(int groups) const {
    for (int g = 0; g < groups; ++g) {
      const std::string group = "g" + std::to_string(g);
      Numbered(group + "/pics", 11, ".jpg");
      Numbered(group + "/songs", 11, ".mp3");
      Numbered(group + "/films", 2, ".avi");
      Files(group + "/site", {"index.html", "a.htm", "b.htm", "c.htm", "d.htm", "e.htm", "f.htm",
                              "g.htm", "h.htm", "i.htm", "j.htm"});
      Files(group, {"notes.txt"});  // so that each finding stands for itself
    }
  }
  static std::vector<std::string> Texts(const TAutoPublish& finder) {
    std::vector<std::string> texts;
    for (const Finding& f : finder.RawFindings()) texts.push_back(f.Text());
    return texts;
  }
};

TEST_F(ContentScanJobTest, FindsOnItsWorkerWhatTheDirectScanFinds) {
  MakeTree(3);
  TAutoPublish direct(Places());
  ScanTexts(direct);

  TAutoPublish finder(Places());
  std::atomic<bool> called{false};
  ContentScanJob job(finder, std::vector<std::string>{dir_.string()});
  job.Start([&] { called = true; });
  job.Wait();
  EXPECT_TRUE(job.Finished());
  EXPECT_TRUE(called);
  EXPECT_FALSE(job.Cancelled());
  EXPECT_EQ(Texts(finder), Texts(direct));
  EXPECT_EQ(finder.Albums, direct.Albums);
  EXPECT_EQ(finder.Libraries, direct.Libraries);
  EXPECT_EQ(finder.MusicLibraries, direct.MusicLibraries);
  EXPECT_EQ(finder.WebSites.size(), 3u);
  // For three groups: 1 + 3 × 5 = 16 folders.
  EXPECT_EQ(job.Progress().folders, 1u + 3 * 5);  // the root, and each group with its four folders
}

TEST_F(ContentScanJobTest, ACancelledScanStopsAndNamesNoContainerItDidNotFinish) {
  MakeTree(2);
  TAutoPublish finder(Places());
  ScanControl control;
  // A control cancelled before the scan starts: nothing is found, and at most the root is counted.
  control.Cancel();
  finder.SetControl(&control);
  finder.ScanRoots({dir_.string()});
  EXPECT_THAT(finder.RawFindings(), IsEmpty());
  EXPECT_LE(control.Snapshot().folders, 1u);
}

TEST_F(ContentScanJobTest, CancelWhileRunningEndsTheWorker) {
  // Forty groups make the scan long enough for the cancel to arrive while it runs.
  MakeTree(40);
  TAutoPublish full(Places());
  ScanTexts(full);
  const std::vector<std::string> all = Texts(full);

  TAutoPublish finder(Places());
  ContentScanJob job(finder, std::vector<std::string>{dir_.string()});
  job.Start();
  job.Cancel();
  job.Wait();
  EXPECT_TRUE(job.Finished());
  // Whatever it found before it stopped, it found as the full scan did.
  for (const std::string& text : Texts(finder))
    EXPECT_NE(std::find(all.begin(), all.end(), text), all.end()) << text;
  // The folders visited stay within the full scan's findings plus the root and the 40 group
  // folders.
  EXPECT_LE(job.Progress().folders, full.RawFindings().size() + 1 + 40);
}

}  // namespace
}  // namespace qh::test
