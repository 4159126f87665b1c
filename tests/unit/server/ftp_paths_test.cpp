/*
 * Tests how FTP paths stay confined. Command parameters become absolute virtual paths, and
 * ConfinedPath refuses "..", NUL and symlinks that leave its root. Virtual folders map onto real
 * directories, and listings are formatted. The link and listing tests build real files in a
 * TempFolderTest folder, so opens run against the kernel both with openat2 and with walking opens
 * only.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "server/ftp/command_filter.h"
#include "server/folders/confined_path.h"
#include "server/ftp/ftp_folders.h"
#include "server/ftp/listing.h"
#include "server/ftp/virtual_path.h"
#include "support/temp_folder_test.h"

namespace qh::ftp {
namespace {

// One parameter resolved against a current folder; the verb matters because listing verbs drop
// option words such as "-al".
struct ParameterCase {
  const char* verb;
  const char* current;
  const char* parameter;
  const char* path;
};

TEST(FtpPaths, ParametersBecomeAbsoluteNormalisedVirtualPaths) {
  const ParameterCase cases[] = {
      {"CWD", "\\music\\rock\\", "..", "\\music"},
      {"CWD", "\\music\\", "..", "\\"},
      {"CWD", "\\music\\rock\\", "../jazz", "\\music\\jazz"},
      {"CWD", "\\", "music", "\\music"},
      {"RETR", "\\music\\", "rock/a.mp3", "\\music\\rock\\a.mp3"},
      {"RETR", "\\music\\", "./a.mp3", "\\music\\a.mp3"},
      {"RETR", "\\music\\", "/up/b", "\\up\\b"},
      {"LIST", "\\music\\", "-al", "\\music\\"},
      {"LIST", "\\music\\", "-la", "\\music\\"},
      {"NLST", "\\music\\", "", "\\music\\"},
      // Escapes: ".." anywhere, backslashes, mixed and doubled separators stay in the tree.
      {"RETR", "\\music\\", "\\music\\..\\..\\etc\\passwd", "\\etc\\passwd"},
      {"RETR", "\\music\\", "../../../etc/passwd", "\\etc\\passwd"},
      {"RETR", "\\music\\", "rock/..\\../..//etc\\passwd", "\\etc\\passwd"},
      {"DELE", "\\up\\", "a/../../music/x", "\\music\\x"},
      {"RETR", "\\up\\", "..%2f..%2fetc", "\\%2f..%2fetc"},
  };
  for (const ParameterCase& c : cases) {
    // Results use backslash separators, and ".." is clamped at "\\" so no path climbs above the
    // root.
    auto path = AbsoluteParameter(c.verb, c.current, c.parameter);
    ASSERT_TRUE(path) << c.parameter;
    EXPECT_EQ(*path, c.path) << c.verb << " " << c.parameter << " in " << c.current;
  }
  // An overlong parameter is refused, not truncated.
  EXPECT_FALSE(AbsoluteParameter("RETR", "\\up\\", std::string(300, 'a')));
}

TEST(FtpPaths, ConfinedPathRefusesClimbingAndNul) {
  // Make refuses a ".." segment in either separator style, and any NUL, instead of resolving it.
  for (const std::string& bad : std::vector<std::string>{"..", "a/../b", "a\\..\\..\\b", std::string("a\0b", 3)})
    EXPECT_FALSE(ConfinedPath::Make("/srv", bad)) << bad;
  // Mixed separators, "." and empty segments vanish, and the root loses its trailing slash; Child
  // applies the same ".." rule.
  auto path = ConfinedPath::Make("/srv/", "a\\.\\b//c");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->root(), "/srv");
  EXPECT_EQ(path->segments(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(path->Child(".."));
  EXPECT_TRUE(ConfinedPath::Make("/srv", "\\")->IsRoot());
}

TEST(FtpPaths, MappingUsesTheFolderTheCheckFound) {
  // The second directory ends in a backslash that mapping drops, as "/data/up|x" shows.
  const RecordTable folders = {"{virtual=music}{directory=/data/mp3}{type=download}",
                               "{virtual=Up}{directory=/data/up\\}{type=fullaccess}"};
  // Folder names match case-insensitively and only as a whole first segment. So "\\musicx" falls
  // back to the server root, with its segments kept.
  const std::pair<const char*, const char*> cases[] = {
      {"\\music\\rock\\a.mp3", "/data/mp3|rock/a.mp3"},
      {"\\MUSIC\\a", "/data/mp3|a"},
      {"\\music", "/data/mp3|"},
      {"\\up\\x", "/data/up|x"},
      {"\\musicx\\a", "/root|musicx/a"},
      {"\\", "/root|"},
  };
  for (auto [virtual_path, expected] : cases) {
    auto real = MapFtpPath(folders, "/root", virtual_path);
    ASSERT_TRUE(real) << virtual_path;
    std::string joined = real->root() + "|";
    for (size_t i = 0; i < real->segments().size(); ++i) joined += (i ? "/" : "") + real->segments()[i];
    EXPECT_EQ(joined, expected) << virtual_path;
  }
  // FindFtpFolder returns the table index, matching "Up" regardless of case, or -1 when no folder
  // name is a whole leading segment.
  EXPECT_EQ(FindFtpFolder(folders, "\\up"), 1);
  EXPECT_EQ(FindFtpFolder(folders, "\\upload\\x"), -1);
}

class ConfinedFilesTest : public test::TempFolderTest {};

// One link stays inside root ("inlink"), one relative link leaves it ("up.txt"), and one absolute
// link points at /etc.
class ConfinedLinksTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Write("root/in/f.txt", "inside");
    Write("secret.txt", "outside");
    std::filesystem::create_directory_symlink("in", dir_ / "root/inlink");
    std::filesystem::create_symlink("../secret.txt", dir_ / "root/up.txt");
    std::filesystem::create_directory_symlink("/etc", dir_ / "root/etc");
  }
  void TearDown() override {
    // Puts the open mode back to the default so later tests do not inherit walking-only opens.
    UseWalkingOpensOnly(false);
    TempFolderTest::TearDown();
  }
  struct Case {
    const char* path;
    bool opens;             // with openat2
    bool opens_walking;     // on a kernel without it
  };
  void Check() {
    const Case cases[] = {
        {"in/f.txt", true, true},     {"IN/F.TXT", true, true},  {"inlink/f.txt", true, true},
        {"up.txt", false, false},     {"etc/passwd", false, false}, {"etc", false, false},
    };
    for (const Case& c : cases) {
      // Each path is opened twice, once by default and once by walking only, and both must agree.
      // Upper-case names still find the lower-case files.
      FileHandle fd = ConfinedPath::Make(Path("root"), c.path)->Open(O_RDONLY);
      UseWalkingOpensOnly(true);
      FileHandle walked = ConfinedPath::Make(Path("root"), c.path)->Open(O_RDONLY);
      UseWalkingOpensOnly(false);
      EXPECT_EQ(static_cast<bool>(fd), c.opens) << c.path;
      EXPECT_EQ(static_cast<bool>(walked), c.opens_walking) << c.path;
    }
  }
};

TEST_F(ConfinedLinksTest, LinksAreFollowedOnlyWhileTheyStayBeneathTheRoot) {
  Check();
  const std::string root = Path("root");
  // A name operation acts on the link itself, never on what it points to.
  std::string leaf;
  // OpenParent returns the directory holding the last segment plus that segment's name. So
  // unlinkat removes the link up.txt itself, and the file it points to outside the root survives.
  FileHandle parent = ConfinedPath::Make(root, "up.txt")->OpenParent(leaf);
  ASSERT_TRUE(parent);
  EXPECT_EQ(::unlinkat(parent.get(), leaf.c_str(), 0), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "secret.txt"));
  // New names keep the client's spelling.
  FileHandle created = ConfinedPath::Make(root, "in/New.TXT")->Open(O_WRONLY | O_CREAT, 0644);
  EXPECT_TRUE(created);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "root/in/New.TXT"));
}

TEST_F(ConfinedFilesTest, ListingsShowOnlyWhatCanBeReached) {
  Write("root/a.txt", "12345");
  std::filesystem::create_directory_symlink("/etc", dir_ / "root/etc");
  std::string text;
  // The /etc link is left out of the names listing because it leads outside the root; each name
  // ends in CRLF.
  ASSERT_TRUE(BuildListing(*ConfinedPath::Make(Path("root"), ""), ListingKind::Names, std::time(nullptr), text));
  EXPECT_EQ(text, "a.txt\r\n");
}

TEST(FtpListing, LinesLineUpWithTheFolderLinesOfTheRoot) {
  // tm_year counts from 1900 and tm_mon from zero; tm_isdst = -1 lets mktime decide daylight
  // saving.
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 2;
  tm.tm_mday = 2;
  tm.tm_hour = 14;
  tm.tm_min = 3;
  tm.tm_isdst = -1;
  const std::time_t now = std::mktime(&tm);
  // A size where clients read one (not the year), and the date as real entries have it.
  EXPECT_EQ(VirtualFolderLine(ListingKind::Long, "music", now),
            "drwxrwxrwx   1 ftp      ftp               0 Mar  2 14:03 music\r\n");
  EXPECT_EQ(VirtualFolderLine(ListingKind::Names, "music", now), "music\r\n");
  // A regular 0644 file renders as -rw-r--r--, its size right-aligned in the column where virtual
  // folders show 0.
  struct stat st {};
  st.st_mode = S_IFREG | 0644;
  st.st_nlink = 1;
  st.st_size = 1234;
  st.st_mtime = now;
  EXPECT_EQ(EntryLine(ListingKind::Long, "a b.mp3", st, now),
            "-rw-r--r--   1 ftp      ftp            1234 Mar  2 14:03 a b.mp3\r\n");
  // 400 days back is over half a year, so the year replaces hour and minute.
  st.st_mtime = now - 400L * 24 * 3600;
  // Older than half a year: the year stands where the time was.
  EXPECT_NE(EntryLine(ListingKind::Long, "old", st, now).find("  2025 old\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qh::ftp
