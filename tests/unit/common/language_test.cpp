/*
 * Checks lookups in language tables. A table is a list of "{name=...}{text=...}" records, and a
 * key resolves to the text of the first record whose name matches the whole key without regard to
 * case, with "%0D%0A" decoded to a line break. Field and page records are turned into such keys.
 * LoadLanguage reads a file from the "lang" folder under the program folder. LanguageTables keeps
 * one shared table per language until Forget, and falls back to the site language. The last test
 * checks that the installed English file covers the keys in use.
 */
#include "common/support/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/files/app_path.h"
#include "common/records/record_file.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// The first two names differ only in case, so the lookup must return the earlier record; the
// "note" part of the third record shows that extra parts are ignored.
const RecordTable kTable = {
    "{name=en_Next}{text=Next}",
    "{name=en_next}{text=second record of the same key}",
    "{name=en_two}{text=Line one%0D%0ALine two}{note=ignored}",
    "{name=field.rooms.users.long}{text=Users}",
    "{name=field.rooms.users.desc}{text=Names let in}",
    "{name=page.users.title}{text=People}",
};

TEST(LangText, FindsFirstRecordWithoutCaseAndDecodesBreaks) {
  EXPECT_EQ(LangText(kTable, "en_next"), "Next");
  EXPECT_EQ(LangText(kTable, "EN_TWO"), "Line one\r\nLine two");
  EXPECT_EQ(LangText(kTable, "en_missing"), "");
  // A prefix of a key does not match: "en_Nex" finds nothing and gives an empty string, the same
  // as a missing key.
  EXPECT_EQ(LangText(kTable, "en_Nex"), "");
}

TEST(LangText, CaptionsOfFieldAndPageRecords) {
  // The field "rooms.users" becomes the key "field.rooms.users.long"; the description uses
  // ".desc". Other parts of the record, such as "type", do not change the key.
  EXPECT_EQ(FieldCaption(kTable, "{field=rooms.users}{type=text}"), "Users");
  EXPECT_EQ(FieldDescription(kTable, "{field=rooms.users}"), "Names let in");
  EXPECT_EQ(FieldDescription(kTable, "{field=rooms.groups}"), "");
  // The page name is matched without case, so "Users" finds "page.users.title".
  EXPECT_EQ(PageTitle(kTable, "{page=Users}"), "People");
  // A default Language holds no table, and every lookup gives an empty string.
  EXPECT_EQ(Language{}.Text("en_Next"), "");
}

class LanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-lang-" + std::to_string(::getpid()));
    // Leftovers from an earlier run with the same process id are cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "lang");
    fs::create_directories(dir_ / "settings");
    SetProgramFolder(dir_.string());
    Write("lang/english", "{name=en_Home}{text=Home}\r\n");
    Write("lang/french", "{name=en_Home}{text=Accueil}\r\n");
    // This file lies outside "lang" and is the target of the path-escaping names tested below.
    Write("settings/user.db.txt", "{user=ann}{password=x}\r\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(LanguageFiles, LoadsTheNamedFileOrEnglish) {
  RecordTable table = {"{name=old}{text=old}"};
  // Loading replaces the whole table, so the "old" record is gone afterwards.
  ASSERT_TRUE(LoadLanguage("french", table));
  EXPECT_EQ(LangText(table, "en_home"), "Accueil");
  // An empty name loads "english", and the CR LF at the end of each line is not kept in the
  // record.
  ASSERT_TRUE(LoadLanguage("", table));
  EXPECT_EQ(table, RecordTable{"{name=en_Home}{text=Home}"});
}

TEST_F(LanguageFiles, MissingOrForeignFileLeavesTheTable) {
  RecordTable table = {"{name=en_Home}{text=Home}"};
  // Each of these fails: a language with no file, a path leading out of "lang", "..", and a name
  // with a backslash. A failed load leaves the table as it was.
  for (const char* name : {"german", "../settings/user.db.txt", "..", "a\\b"}) {
    EXPECT_FALSE(LoadLanguage(name, table)) << name;
    EXPECT_EQ(table, RecordTable{"{name=en_Home}{text=Home}"}) << name;
  }
}

// Two languages in use at once, each request holding its own: the tables are
// shared while their file is unchanged, a name without a readable file shows
// the site's language, and a reload reads the files again.
TEST_F(LanguageFiles, TablesAreHeldPerLanguageAndFallBackToTheSite) {
  LanguageTables languages;
  languages.SetSiteLanguage("");
  const Language site = languages.Site();
  const Language french = languages.Get("french");
  EXPECT_EQ(site.name, "english");
  EXPECT_EQ(site.Text("en_home"), "Home");
  EXPECT_EQ(french.Text("en_home"), "Accueil");
  // Repeated calls for the same language return the same table object that Site() holds.
  EXPECT_EQ(languages.Get("english").table, site.table);
  EXPECT_EQ(languages.Get("french").table, french.table);
  for (const char* name : {"german", "../settings/user.db.txt"}) {
    // A name with no readable file gets the site language's name and its shared table, instead of
    // an empty one.
    const Language fallback = languages.Get(name);
    EXPECT_EQ(fallback.name, "english") << name;
    EXPECT_EQ(fallback.table, site.table) << name;
  }

  Write("lang/french", "{name=en_Home}{text=Maison}\r\n");
  // The cached table survives a change to the file until Forget drops the cache.
  EXPECT_EQ(languages.Get("french").Text("en_home"), "Accueil");
  languages.Forget();
  EXPECT_EQ(languages.Get("french").Text("en_home"), "Maison");
  // A Language value taken earlier still points to the table it got.
  EXPECT_EQ(french.Text("en_home"), "Accueil");  // a request under way keeps its table

  languages.SetSiteLanguage("klingon");
  // A site language with no file gives an empty table, with no fallback to English.
  EXPECT_TRUE(languages.Site().Table().empty());
}

// The English file that is installed must caption everything the server and the
// plug-ins show.
TEST(EnglishFile, HasATextForEveryKeyInUse) {
  // The path is relative to this source file, so the check reads the data that is installed.
  fs::path file = fs::path(__FILE__).parent_path() / "../../../data/lang/english";
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(file.string(), bytes)) << file;
  RecordTable table = SplitRecordLines(bytes);
  size_t lines = 0;
  // Counts the line ends and requires a CR before each one. The count must then equal the number
  // of records that SplitRecordLines finds, so every line is a record that ends in CR LF.
  for (size_t pos = 0; (pos = bytes.find('\n', pos)) != std::string::npos; ++pos, ++lines)
    EXPECT_EQ(bytes[pos - 1], '\r') << "line " << lines + 1 << " lacks CR LF";
  EXPECT_EQ(lines, table.size());
  const char* keys[] = {
      "en_Cancel", "en_Delete", "en_Finish", "en_FullSize", "en_Home", "en_MessageViewer",
      "en_New", "en_Next", "en_Normal", "en_OK", "en_Open", "en_PhotoAlbumViewer", "en_Plugins",
      "en_Previous", "en_Remove", "en_Small", "en_UpdatedTitle", "en_add_servername",
      "en_displayitems", "en_displayitemsof", "en_displayitemsto", "en_displaymsg",
      "en_displaymsgof", "en_download", "en_edit", "en_errornospaces", "en_latestmessage",
      "en_manager", "en_messages", "en_newmessages", "en_nomessages", "en_notinstalled",
      "en_pages", "en_playing", "en_says", "en_title", "en_unabletoUpdate",
      "en_MobileItemUpload", "en_SendItem", "en_delete", "en_from", "en_previous", "en_reload",
      "en_reply", "en_replysent", "en_send", "en_subject", "en_to", "en_viewpersonalmobile",
      "en_viewsharedmobile", "en_ChatSwept", "en_ClearChat", "en_Cleartext", "en_CurrentUser",
      "en_Description", "en_EnterChat", "en_ExitChat", "en_ExitRoom", "en_Name", "en_No",
      "en_Reload", "en_Send", "en_Yes", "en_new", "field.rooms.roomname.long",
      "field.rooms.description.long", "field.rooms.default.long", "field.rooms.groups.long",
      "field.rooms.users.long"};
  // An empty text would show the key blank, so each key must resolve to some text.
  for (const char* key : keys) EXPECT_NE(LangText(table, key), "") << key;
}

}  // namespace
}  // namespace qh
