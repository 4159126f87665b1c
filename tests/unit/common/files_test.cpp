/*
 * Tests the record-list file layer, case-insensitive program paths, the file list and the natural
 * name order, mostly inside a temporary folder from TempFolderTest whose Path gives a file's full
 * name. Records are loaded one per line and saved with CRLF, and the save tests check both the
 * bytes on disk and the permission bits a save leaves. ExpandAppPath replaces [APP] with the
 * folder given to SetProgramFolder, and case resolution keeps folder listings between lookups,
 * which is why one test waits before its first lookup. The last test ties NaturalNameLess to the
 * order ScanFolder leaves in a TFileList.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "support/temp_folder_test.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

class TempFolder : public test::TempFolderTest {};

TEST_F(TempFolder, LoadSplitsEveryLineEndAndReadsNulAsACharacter) {
  // Eleven bytes holding CR LF, a lone CR, a lone LF and an empty line give five records; the NUL
  // stays inside the fifth instead of ending it.
  std::ofstream(Path("t.txt"), std::ios::binary) << std::string("a\r\nb\rc\n\nd\0e", 11);
  // Starting from a non-empty table shows that a successful load replaces its contents, while the
  // failed load below leaves them untouched.
  RecordTable table = {"old"};
  ASSERT_TRUE(LoadRecordList(Path("t.txt"), table));
  EXPECT_EQ(table, (RecordTable{"a", "b", "c", "", std::string("d\0e", 3)}));
  RecordTable kept = {"old"};
  EXPECT_FALSE(LoadRecordList(Path("missing.txt"), kept));
  EXPECT_EQ(kept, RecordTable{"old"});
}

// A NUL that reached a stored value once must not cost the users after it.
TEST_F(TempFolder, NulInAMiddleRecordKeepsEveryLaterUserThroughSaveAndLoad) {
  // The explicit length of 27 is needed because the literal holds a NUL that would otherwise end
  // the string early.
  const std::string file = std::string("{user=ann}{password=a}\r\n") +
                           std::string("{user=bob}{fullname=B\0b}\r\n", 27) +
                           "{user=cid}{password=c}\r\n{user=dot}{groups=admin}\r\n";
  std::ofstream(Path("user.db.txt"), std::ios::binary) << file;
  RecordTable users;
  ASSERT_TRUE(LoadRecordList(Path("user.db.txt"), users));
  ASSERT_EQ(users.size(), 4u);
  EXPECT_EQ(GetField(FindRecord(users, "user", "dot"), "groups"), "admin");
  ASSERT_TRUE(SaveRecordList(Path("user.db.txt"), users));
  RecordTable again;
  ASSERT_TRUE(LoadRecordList(Path("user.db.txt"), again));
  EXPECT_EQ(again, users);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Path("user.db.txt"), bytes));
  // Comparing raw bytes proves the save wrote every record, the NUL included, exactly as it was
  // read.
  EXPECT_EQ(bytes, file);
}

TEST_F(TempFolder, SaveWritesCrLfAfterEveryLineAndKeepsReadOnlyMode) {
  ASSERT_TRUE(SaveRecordList(Path("s.txt"), {"{a=1}", "", "{b=2}"}));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Path("s.txt"), bytes));
  EXPECT_EQ(bytes, "{a=1}\r\n\r\n{b=2}\r\n");
  ::chmod(Path("s.txt").c_str(), 0444);
  // Saving over a 0444 file must still succeed, and the stat below checks that the read-only mode
  // survives it.
  ASSERT_TRUE(SaveRecordList(Path("s.txt"), {"x"}));
  struct stat st {};
  ::stat(Path("s.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // A missing parent folder makes the save fail; it is not created.
  EXPECT_FALSE(SaveRecordList(Path("nofolder/s.txt"), {"x"}));
}

// A new file is never more open than its folder, and a save keeps a private
// file private: the folder's set-group-ID bit is how a group is let in.
TEST_F(TempFolder, SaveMakesNewFilesNoMoreOpenThanTheirFolderAndKeepsModes) {
  const struct {
    const char* folder;
    mode_t folder_mode;
    mode_t file_mode;
  } cases[] = {{"private", 0700, 0600}, {"grouped", 02750, 0640}, {"public", 0755, 0644}};
  for (const auto& c : cases) {
    fs::create_directories(dir_ / c.folder);
    ::chmod(Path(c.folder).c_str(), c.folder_mode);
    const std::string file = Path(std::string(c.folder) + "/user.db.txt");
    ASSERT_TRUE(SaveRecordList(file, {"{user=ann}"})) << c.folder;
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, c.file_mode) << c.folder;
  }
  ::chmod(Path("public/user.db.txt").c_str(), 0600);
  // The file was narrowed to 0600 inside a 0755 folder; saving again must not reset it to 0644.
  ASSERT_TRUE(SaveRecordList(Path("public/user.db.txt"), {"{user=bob}"}));
  struct stat st {};
  ::stat(Path("public/user.db.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "a save never widens";
}

TEST_F(TempFolder, ExpandAppPathLowerCasesAndStillFindsMixedCaseFiles) {
  fs::create_directories(dir_ / "Prog" / "Www");
  SetProgramFolder(Path("Prog"));
  // Www exists on disk, so the lower-cased path is matched back to its real case; the absolute
  // path below does not exist and stays lower-cased, with its doubled separator collapsed.
  EXPECT_EQ(ExpandAppPath("[APP]\\Www"), Path("Prog/Www"));
  EXPECT_EQ(ExpandAppPath("[app]\\\\other\\\\x"), Path("Prog/other/x"));
  EXPECT_EQ(ExpandAppPath("/Srv//Data"), "/srv/data");
  std::ofstream(Path("Prog/Www/Index.HTML")) << "x";
  EXPECT_EQ(ResolveCase(Path("prog/www/index.html")), Path("Prog/Www/Index.HTML"));
  EXPECT_TRUE(FileExists(Path("PROG/WWW/INDEX.html")));
  // The existing prefix gets its on-disk case and the missing part keeps the case it was given.
  EXPECT_EQ(ResolveCase(Path("prog/nothere/x")), Path("Prog/nothere/x"));
}

TEST_F(TempFolder, CaseResolutionSeesFilesAddedAfterAMiss) {
  fs::create_directories(dir_ / "Album");
  // Let the folder settle, so that its listing is kept between lookups.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // The first lookup misses and keeps the asked-for name; the later ones must see the file created
  // and then renamed after it, so a kept listing may not hide new entries.
  EXPECT_EQ(ResolveCase(Path("album/pic.jpg")), Path("Album/pic.jpg"));
  std::ofstream(Path("Album/PIC.jpg")) << "x";
  EXPECT_EQ(ResolveCase(Path("album/pic.jpg")), Path("Album/PIC.jpg"));
  fs::rename(Path("Album/PIC.jpg"), Path("Album/Pic.JPG"));
  EXPECT_EQ(ResolveCase(Path("album/pic.jpg")), Path("Album/Pic.JPG"));
}

TEST(FileList, AccessorsPastTheEndAndStableSorts) {
  TFileList list;
  list.Add({"b", "B", "pb", "p", 10, 100, false, true});
  list.Add({"a", "A", "pa", "p", 20, 300, true, false});
  list.Add({"c", "C", "pc", "p", 30, 100, false, false});
  // Index 3 is one past the end: the accessors return empty defaults, and the Delete below leaves
  // the count at three.
  EXPECT_EQ(list.Name(3), "");
  EXPECT_EQ(list.SizeText(3), "0");
  EXPECT_FALSE(list.IsFolder(3));
  list.Delete(3);
  EXPECT_EQ(list.Count(), 3);
  list.SortByDate();
  EXPECT_EQ(list.Name(0) + list.Name(1) + list.Name(2), "abc");
  list.SortByName();
  EXPECT_EQ(list.Name(0) + list.Name(1) + list.Name(2), "abc");
  EXPECT_EQ(FormatListDate(0), "Jan 01 1970 00:00:00");
  // After the sort, index 1 holds "b", the only entry added with true in its last field.
  EXPECT_TRUE(list.IsReadOnly(1));
}

TEST(NaturalNameOrder, NumbersByValueLettersWithoutCase) {
  struct Case {
    const char* before;
    const char* after;
  };
  // Each pair is checked in both directions, so the order must be strict; "img2" before "img02b"
  // shows that equal number values fall through to the text that follows.
  for (const Case& c : {Case{"img2.jpg", "img10.jpg"}, Case{"IMG1.jpg", "img2.jpg"}, Case{"Apple", "banana"},
                        Case{"img2.jpg", "img02b.jpg"}, Case{"a9", "a10b"}, Case{"x", "x1"},
                        // Longer than any integer type: still by value, never overflowing.
                        Case{"n99999999999999999999", "n100000000000000000000"},
                        // Equal in reading order: byte order decides, so the order is total.
                        Case{"Case.jpg", "case.jpg"}, Case{"img007", "img7"}, Case{"cafe1", "caf\xc3\xa9"}}) {
    SCOPED_TRACE(std::string(c.before) + " < " + c.after);
    EXPECT_TRUE(NaturalNameLess(c.before, c.after));
    EXPECT_FALSE(NaturalNameLess(c.after, c.before));
  }
  // Equal names are not less than each other, which keeps the comparison irreflexive as std::sort
  // requires.
  EXPECT_FALSE(NaturalNameLess("same", "same"));
}

TEST_F(TempFolder, AFolderScanListsInNaturalNameOrder) {
  for (const char* name : {"img10.jpg", "b", "img2.jpg", "A", "img1.jpg"}) Write(name, "x");
  TFileList list;
  // An empty filter keeps every entry and an empty prefix adds nothing; the list comes back
  // already in natural order, with no separate sort.
  ScanFolder(list, "", Path(""), "");
  std::string names;
  for (int i = 0; i < list.Count(); ++i) names += list.Name(i) + " ";
  EXPECT_EQ(names, "A b img1.jpg img2.jpg img10.jpg ");
}

}  // namespace
}  // namespace qh
