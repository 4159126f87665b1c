/*
 * Checks ClassifyEntries, which turns one folder's entry list into content flags, and
 * LowerExtension, which gives a name's extension in lower case. Entries builds the entry list from
 * short names and Many adds numbered files with one extension to a list of names.
 */
#include "setup/content/folder_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qh {
namespace {

// "name/" is a folder, anything else a file.
std::vector<FolderEntry> Entries(const std::vector<std::string>& names) {
  std::vector<FolderEntry> entries;
  for (const std::string& n : names) {
    // A trailing slash marks a folder and is dropped from its name; the empty check keeps back()
    // off an empty string.
    if (!n.empty() && n.back() == '/')
      entries.push_back({n.substr(0, n.size() - 1), true});
    else
      entries.push_back({n, false});
  }
  return entries;
}

// more is taken by value, so its names come first and then count files p0, p1, and so on with ext.
std::vector<std::string> Many(int count, const std::string& ext,
                              std::vector<std::string> more = {}) {
  for (int i = 0; i < count; ++i) more.push_back("p" + std::to_string(i) + ext);
  return more;
}

TEST(FolderFlagsTest, ClassesAndThresholds) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    unsigned flags;
  };
  // Each row's text is printed on failure; the flags are the whole expected value, so any extra
  // flag fails the row.
  const Case cases[] = {
      {"9 pictures and 1 other file: 90 is not above 90", Many(9, ".jpg", {"notes.txt"}), 0},
      {"10 pictures and 1 other file: 100 is above 99", Many(10, ".jpg", {"notes.txt"}),
       MostlyPictures},
      {"a single picture is never an album", {"only.jpg"}, 0},
      {"picture extensions in any case",
       {"a.JPG", "b.Jpeg", "c.gif", "d.bmp", "e.ico", "f.jpe"},
       MostlyPictures},
      {"two videos", {"a.avi", "b.mpg"}, AllVideo},
      {"two videos and an unknown file", {"a.avi", "b.mpg", "c.txt"}, 0},
      {"two videos and a known other file", {"a.avi", "b.mpg", "c.eml"}, HasOtherFile},
      {"two videos and a picture", {"a.avi", "b.mov", "c.jpg"}, 0},
      {"music", {"a.mp3", "b.wav", "c.wma"}, MostlyMusic},
      {"index page in any case, and other pages",
       {"INDEX.HTML", "more.htm"},
       HasIndexPage | HasWebPage},
      {"an index page is not also a web page", {"default.htm"}, HasIndexPage},
      {"a sub-folder", {"trip/", "a.jpg", "b.jpg"}, HasSubfolder | MostlyPictures},
      {"folders are not files", Many(2, ".jpg", {"x/", "y/", "z/"}), HasSubfolder | MostlyPictures},
      // Whole extensions only: a C header is no web page, a static library no video.
      {"parts of extensions do not count", {"libx.a", "liby.a", "x.h", "p.j"}, 0},
      {"a name ending in a dot", {"a.", "b."}, 0},
      {"empty folder", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyEntries(Entries(c.names)), c.flags) << c.what;
}

TEST(FolderFlagsTest, LowerExtension) {
  EXPECT_EQ(LowerExtension("Holiday.Photo.JPG"), ".jpg");
  // A name without a dot has an empty extension.
  EXPECT_EQ(LowerExtension("README"), "");
  // A name that begins with its only dot counts wholly as its extension.
  EXPECT_EQ(LowerExtension(".bashrc"), ".bashrc");
}

}  // namespace
}  // namespace qh
