/*
 * Tests ScanFolder and its filter helper: which entries a filter keeps, which caption each entry
 * gets, and the size, flags and time it carries. Each FolderScanTest works in a per-process
 * temporary folder that already holds the subfolder "Holiday"; Write adds files and Scan runs
 * ScanFolder and returns the entries keyed by name, so expectations do not depend on list order.
 * Captions come from an ID3 tag built by Id3Tag for music files or from a document title, and
 * otherwise fall back to the file's name.
 */
#include "common/files/folder_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/files/document_title.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

TEST(FolderFilterTest, ExtensionsAreFoundAnywhereInsideTheFilter) {
  struct Case {
    const char* filter;  // as the scan holds it: upper-cased
    const char* name;
    bool is_folder;
    bool passes;
  };
  // A name passes when its extension, dot included, appears anywhere in the filter without regard
  // to case, so ".d", ".DI" and ".jp" pass; folders pass only a filter containing ".DIR", and a
  // name without an extension never passes.
  const Case cases[] = {
      {".DIR", "Holiday", true, true},      {".DIR", "x.d", false, true},
      {".DIR", "x.DI", false, true},        {".DIR", "x.txt", false, false},
      {".DIR", "noext", false, false},      {".DIR", "x.dir", false, true},
      {".JPG.GIF", "a.jpg", false, true},   {".JPG.GIF", "a.Gif", false, true},
      {".JPG.GIF", "a.jpeg", false, false}, {".JPG.GIF", "a.jp", false, true},
      {".JPG.GIF", "Holiday", true, false}, {".JPG.GIF", "a.b.jpg", false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PassesFilter(c.filter, c.name, c.is_folder), c.passes) << c.filter << " " << c.name;
}

class FolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-scan-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "Holiday");
  }
  void TearDown() override {
    // Owner rights are added back before deleting, so remove_all can enter and empty the folder
    // even if its mode was narrowed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The scan's entries by name.
  std::map<std::string, FileEntry> Scan(std::string_view filter, bool read_titles = true,
                                        std::string_view prefix = "") {
    TFileList list;
    // Each call builds a new list; read_titles false makes the scan skip document titles.
    EXPECT_TRUE(ScanFolder(list, filter, dir_.string(), prefix, read_titles));
    std::map<std::string, FileEntry> entries;
    for (int i = 0; i < list.Count(); ++i) entries[list.Name(i)] = *list.At(i);
    return entries;
  }
  static std::string Id3Tag(const std::string& title, const std::string& artist,
                            const std::string& album) {
    // Each text field is padded with NULs to 30 bytes.
    auto field = [](std::string s) {
      s.resize(30, '\0');
      return s;
    };
    // An ID3v1 block of 128 bytes: "TAG", three 30-byte fields, a four-byte year, a 30-byte
    // comment and one genre byte.
    return "TAG" + field(title) + field(artist) + field(album) + "2004" + field("") + "\x11";
  }
  fs::path dir_;
};

TEST_F(FolderScanTest, FilterDirKeepsFoldersAndExtensionsInsideIt) {
  Write("x.d", "d");
  Write("x.txt", "t");
  Write("noext", "n");
  Write(".hidden.d", "h");
  auto entries = Scan(".dir");
  std::vector<std::string> names;
  for (const auto& [name, entry] : entries) names.push_back(name);
  // The leading-dot name is listed, so the scan hides no dot files; std::map sorts bytewise, which
  // puts '.' and capitals first.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.d", "Holiday", "x.d"}));
  EXPECT_TRUE(entries["Holiday"].is_folder);
  EXPECT_FALSE(entries["x.d"].is_folder);
  // Five entries: the four files plus Holiday.
  EXPECT_EQ(Scan("").size(), 5u);  // everything but "." and ".."
}

TEST_F(FolderScanTest, MusicCaptionsComeFromTheTagOrFallBackToTheName) {
  // The tag is the last 128 bytes of the file, with 300 bytes of filler before it.
  Write("song.mp3", std::string(300, 'x') + Id3Tag("Title", "Artist", "Album"));
  Write("untagged.MP3", std::string(200, 'x'));
  Write("short.mp3", std::string(100, 'x'));
  Write("clip.mpeg", Id3Tag("T", "A", "B"));
  Write("notes.txt", Id3Tag("T", "A", "B"));
  auto entries = Scan("");
  EXPECT_EQ(entries["song.mp3"].description, "Artist\r\nAlbum\r\nTitle\r\n");
  // A 200-byte file is long enough for a tag but has no "TAG", yet it still gets three empty
  // lines; the 100-byte one is shorter than a tag and gets its name.
  EXPECT_EQ(entries["untagged.MP3"].description, "\r\n\r\n\r\n");
  EXPECT_EQ(entries["short.mp3"].description, "short.mp3");
  // The caption lists artist, album and title in that order, each ending in CRLF; ".mpeg" is read
  // for a tag, ".txt" is not, even when one is present.
  EXPECT_EQ(entries["clip.mpeg"].description, "A\r\nB\r\nT\r\n");
  EXPECT_EQ(entries["notes.txt"].description, "notes.txt");
  EXPECT_EQ(entries["Holiday"].description, "Holiday");
}

TEST_F(FolderScanTest, EntriesCarryPrefixSizeFlagsAndAnEvenCreationTime) {
  Write("a.txt", std::string(1234, 'a'));
  const std::string locked = Write("locked.txt", "l");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  // An odd, old modification time: the scan reports the creation time where the
  // file system keeps one, else this time rounded down to an even second.
  const timespec times[2] = {{1000000001, 0}, {1000000001, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, locked.c_str(), times, 0), 0);
  struct statx sx {};
  ASSERT_EQ(::statx(AT_FDCWD, locked.c_str(), 0, STATX_BTIME, &sx), 0);
  // Whether this file system reports a birth time decides which of the two expectations below
  // applies.
  const bool has_birth_time = sx.stx_mask & STATX_BTIME;

  // The prefix is stored on every entry and also joined in front of its name.
  auto entries = Scan("", true, "_friends/");
  const FileEntry& a = entries["a.txt"];
  EXPECT_EQ(a.prefixed_name, "_friends/a.txt");
  EXPECT_EQ(a.prefix, "_friends/");
  EXPECT_EQ(a.size, 1234);
  EXPECT_FALSE(a.read_only);
  // Times are rounded down to an even second, and the new file's time must lie within a minute of
  // now.
  EXPECT_EQ(a.modified % 2, 0);
  EXPECT_LE(std::abs(a.modified - static_cast<int64_t>(::time(nullptr))), 60);

  const FileEntry& l = entries["locked.txt"];
  EXPECT_TRUE(l.read_only);
  if (has_birth_time) {
    // With a birth time, the reported value is that time with its lowest bit cleared, so it cannot
    // equal the forced modification time; without one, 1000000001 rounds down to 1000000000.
    EXPECT_EQ(l.modified, static_cast<int64_t>(sx.stx_btime.tv_sec) & ~int64_t{1});
    EXPECT_NE(l.modified, 1000000000);
  } else {
    EXPECT_EQ(l.modified, 1000000000);
  }
  EXPECT_TRUE(entries["Holiday"].is_folder);
  // Folders report a size of 0.
  EXPECT_EQ(entries["Holiday"].size, 0);
}

TEST_F(FolderScanTest, DocumentTitlesBecomeCaptionsUnlessTheScanSkipsThem) {
  if (!IsNtfsPath(dir_.string())) GTEST_SKIP() << "the temporary folder keeps no user attributes";
  ASSERT_TRUE(WriteDocumentTitle(Write("beach.jpg", "jpeg"), "Beach at dawn"));
  // An empty title falls back to the file name, and a music file keeps its tag caption even when
  // it has a title.
  ASSERT_TRUE(WriteDocumentTitle(Write("empty.jpg", "jpeg"), ""));
  ASSERT_TRUE(WriteDocumentTitle(Write("tagged.mp3", Id3Tag("T", "A", "B")), "ignored for music"));
  Write("plain.jpg", "jpeg");
  auto entries = Scan("");
  EXPECT_EQ(entries["beach.jpg"].description, "Beach at dawn");
  EXPECT_EQ(entries["empty.jpg"].description, "empty.jpg");
  EXPECT_EQ(entries["plain.jpg"].description, "plain.jpg");
  EXPECT_EQ(entries["tagged.mp3"].description, "A\r\nB\r\nT\r\n");
  // With read_titles false the title on beach.jpg is never read, so its name becomes the caption.
  EXPECT_EQ(Scan("", false)["beach.jpg"].description, "beach.jpg");
}

TEST_F(FolderScanTest, MissingFolderAddsNothingAndOtherLetterCaseIsFound) {
  Write("a.txt", "a");
  Write("Holiday/in.txt", "b");
  TFileList list;
  // A missing folder still returns true and adds nothing.
  EXPECT_TRUE(ScanFolder(list, "", (dir_ / "nothing").string(), ""));
  EXPECT_EQ(list.Count(), 0);
  // The folder asked for in another case, with a trailing slash, is still found.
  EXPECT_TRUE(ScanFolder(list, "", (dir_ / "HOLIDAY").string() + "/", ""));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Name(0), "in.txt");
  // The list is not cleared between scans: the ".txt" scan appends a.txt after in.txt and leaves
  // out Holiday.
  EXPECT_TRUE(ScanFolder(list, ".txt", dir_.string() + "/", ""));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Name(1), "a.txt");
}

}  // namespace
}  // namespace qh
