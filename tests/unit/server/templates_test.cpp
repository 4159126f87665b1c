/*
 * These tests render template symbols of the form @:NAME:@ against a Server built on a temporary
 * program folder. The folder holds settings, language texts, a style sheet, users and folder
 * tables, and the clock is fixed at kNow. Each render builds a fresh RequestContext from the
 * test's Request and parameters, so a test changes the signed-in user, the host or the parameters
 * before it renders. State also carries between renders in three ways: the counter is saved back
 * to the settings file, SET.MENU patterns last one rendering only, and plug-in menus appear only
 * after ReloadAll.
 */
#include "server/templates/render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/pages/folders_page.h"
#include "server/server.h"
#include "server/templates/menus.h"
#include "server/users/user_times.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// Every "now" and every login age is measured from this fixed time.
constexpr std::time_t kNow = 1700000000;

class TemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-templates-" + std::to_string(::getpid()));
    for (const char* sub : {"settings", "lang", "styles/default", "plugins"})
      fs::create_directories(dir_ / sub);
    // The server name gains the dnszone region, and the build id serves both the version and the
    // code base. The escaped line break in the welcome message renders as "<br>" and a newline.
    Write("settings/system.db.txt",
          "{const=serverconf}{name=myhost}{bindport=8080}{counter=7}"
          "{welcomemsg=Hello%0D%0AWorld}\r\n"
          "{const=dnszone}{region=example.net}\r\n"
          "{const=build}{id=B42}\r\n");
    Write("lang/english",
          "{name=en_manager}{text=Manager}\r\n"
          "{name=en_says}{text= says:}\r\n"
          "{name=welcomedesc}{text=Welcome text}\r\n"
          "{name=greeting}{text=Hi}\r\n");
    Write("styles/default/style.sheet.txt",
          "{section=body}{bgcolor=#ffffff}{font=<FONT face=\"Arial\">}{color=navy}\r\n");
    // Login and chat times are set relative to kNow. One user has none, so that user is never on
    // line.
    Write("settings/user.db.txt",
          "{user=ann}{password=pw}{groups=family}{fullname=Ann Smith}"
          "{pagemessage=Call me}{pagefrom=bob}{clastlogin=" + Ago(4 * 60) + "}"
          "{roomlast=" + Ago(30) + "}\r\n"
          "{user=root}{password=pw}{groups=family,admin}{clastlogin=" + Ago(6 * 60) + "}"
          "{roomlast=" + Ago(2 * 60) + "}\r\n"
          "{user=<eve>}{password=pw}{clastlogin=" + Ago(10) + "}\r\n"
          "{user=kim}{password=pw}\r\n");
    Write("settings/virtual.db.txt",
          "{virtual=photos}{type=album}{directory=/tmp}{default=allow}\r\n"
          "{virtual=music}{type=music}{directory=/tmp}{default=allow}\r\n");
    Write("settings/ftpfolders.db.txt", "{virtual=upload}{directory=/tmp}{default=allow}\r\n");
    // Files, folder and clock are all in place before the Server is built last.
    SetProgramFolder(dir_.string());
    SetCurrentTimeSource([] { return kNow; });
    server_ = std::make_unique<Server>(io_);
    http_.user_name = "ann";
    http_.password = "PW";
    http_.host = "example.org:8080";
    params_ = "lcode=de&q=<b>'x'</b>&Name=A+B";
  }
  void TearDown() override {
    // The server goes first, while its folder and clock still exist.
    server_.reset();
    SetCurrentTimeSource(nullptr);
    fs::remove_all(dir_);
  }
  void Write(const std::string& relative, const std::string& bytes) {
    std::ofstream(dir_ / relative, std::ios::binary) << bytes;
  }
  // Formats a moment some seconds before kNow the way the user records store times.
  static std::string Ago(int seconds) { return CompareTime(kNow - seconds); }
  std::string Render(std::string_view text) {
    std::string out;
    RenderTemplateText(*server_, Context(), text, out);
    return out;
  }
  void SignIn(const std::string& user, const std::string& password) {
    http_.user_name = user;
    http_.password = password;
  }

  fs::path dir_;
  asio::io_context io_;
  std::unique_ptr<Server> server_;
  Request http_;
  std::string params_;
  // The request as the page sees it, from what the test set up.
  RequestContext Context() const {
    RequestContext request(http_);
    request.language = server_->languages().Site();
    request.settings = server_->settings();
    request.params = params_;
    return request;
  }
};

struct SymbolCase {
  const char* text;
  const char* value;
};

// An unknown symbol shows "SYMBOL", its upper-cased name and "Not Found", while an unknown name
// under a known prefix renders nothing. The stored password is "pw" and the request's is "PW", yet
// personal values show. Users, folders and rooms count 4, 3 (two virtual folders and one FTP
// folder) and 0, since there is no rooms file.
TEST_F(TemplatesTest, SymbolValuesForASignedInUser) {
  const SymbolCase cases[] = {
      {"a@:SYS.USERNAME:@b", "aannb"},
      {"@:sys.username:@", "ann"},
      {"@:XYZ:@", "SYMBOL XYZNot Found"},
      {"@:xy:@", "SYMBOL XYNot Found"},
      {"@::@", "SYMBOL Not Found"},
      {"@:SYS.NOSUCH:@@:MNU.NOSUCH:@@:OBJ.NOSUCH:@@:SYS.USERNAMEX:@", ""},
      {"@:FLD.ABC:@", "Not supported"},
      {"@:FLD.SYS.welcomemsg:@", "Hello<br>\nWorld"},
      {"@:fld.sys.WELCOMEDESC:@", "Welcome text"},  // missing setting: its language text
      {"@:PRM.name:@", "A B"},
      {"@:PRM.missing:@", ""},
      {"@:LNG.greeting:@|@:LNG.nokey:@", "Hi|"},
      {"@:FNT.body:@|@:BGC.Body:@|@:CLR.BODY:@|@:CLR.nosection:@",
       "<FONT face=\"Arial\">|#ffffff|navy|"},
      {"@:SET.MENU.x:@@:SET.TRGT.y:@", ""},
      {"@:SYS.SERVERNAME:@", "myhost.example.net"},
      {"@:SYS.FINDSERVER:@", "myhost.example.net:8080"},
      {"@:SYS.VERSION:@|@:SYS.CODEBASE:@", "B42|B42"},
      {"@:SYS.HOSTLOGIN:@", "ann@example.org:8080"},
      {"@:SYS.FULLNAME:@", "Ann Smith"},
      {"@:SYS.USERLINK:@", "/usr/index.html"},
      {"@:SYS.LCODE:@", "de"},
      {"@:SYS.USRMESSAGE:@", "bob says: Call me"},
      {"@:SYS.NOOFUSERS:@|@:SYS.NOOFFOLDERS:@|@:SYS.NOOFROOMS:@", "4|3|0"},
      {"@:SYS.MESSAGES:@", ""},  // no unread files; the caption is not in this table
  };
  for (const SymbolCase& c : cases) EXPECT_EQ(Render(c.text), c.value) << c.text;
}

TEST_F(TemplatesTest, SymbolValuesForAVisitor) {
  // With no name signed in, personal symbols are empty and links and logins leave out the user
  // part.
  SignIn("", "");
  params_.clear();
  const SymbolCase cases[] = {
      {"a@:SYS.USERNAME:@b", "ab"},
      {"@:SYS.FULLNAME:@|@:SYS.USRMESSAGE:@|@:SYS.LCODE:@", "||"},
      {"@:SYS.USERLINK:@", "/index.html"},
      {"@:SYS.HOSTLOGIN:@", "example.org:8080"},
  };
  for (const SymbolCase& c : cases) EXPECT_EQ(Render(c.text), c.value) << c.text;
}

// Claiming a user's name without his password shows nothing of his record.
TEST_F(TemplatesTest, WrongPasswordShowsNoPersonalValues) {
  SignIn("ann", "wrong");
  EXPECT_EQ(Render("@:SYS.FULLNAME:@|@:SYS.USRMESSAGE:@"), "ann|");
  SignIn("root", "wrong");
  // A wrong password also withholds the administrator's manager link.
  EXPECT_EQ(Render("@:SET.MENU.[%url%]:@@:MNU.MANAGER:@"), "");
}

// Parameters, the language code, names and the host are HTML-escaped wherever they appear.
TEST_F(TemplatesTest, VisitorTextIsEscaped) {
  params_ = "q=<b>'x'</b>&lcode=\"><script>";
  EXPECT_EQ(Render("@:PRM.Q:@"), "&lt;b&gt;&#39;x&#39;&lt;/b&gt;");
  EXPECT_EQ(Render("@:SYS.LCODE:@"), "&quot;&gt;&lt;script&gt;");
  SignIn("<eve>", "pw");
  http_.host = "h\"ost";
  EXPECT_EQ(Render("@:SYS.USERNAME:@|@:SYS.FULLNAME:@"), "&lt;eve&gt;|&lt;eve&gt;");
  // The password never appears; the name is made fit for an address.
  EXPECT_EQ(Render("@:SYS.HOSTLOGIN:@"), "%3Ceve%3E@h&quot;ost");
}

// The name read after "PRM." is cut to 100 characters, so the extra "zzz" is ignored and the
// 100-character key is found.
TEST_F(TemplatesTest, PrmReadsOnlyTheFirstHundredCharactersOfTheName) {
  std::string name(100, 'a');
  params_ = name + "=hit";
  EXPECT_EQ(Render("@:PRM." + name + "zzz:@"), "hit");
}

// MNU.MANAGER fills the SET.MENU pattern, whose placeholders match in any letter case, and it uses
// target "_top" when none is set. Without a pattern it renders nothing.
TEST_F(TemplatesTest, ManagerLinkOnlyForAdmins) {
  const std::string menu = "@:SET.MENU.<a href=\"%URL%\" target=\"%target%\">%Name%</a>:@";
  EXPECT_EQ(Render(menu + "@:MNU.MANAGER:@"), "");
  SignIn("root", "PW");
  EXPECT_EQ(Render(menu + "@:MNU.MANAGER:@"),
            "<a href=\"/cmd/index.html\" target=\"_top\">Manager</a>");
  // The pattern lives for one rendering only.
  EXPECT_EQ(Render("@:MNU.MANAGER:@"), "");
}

TEST_F(TemplatesTest, PluginMenuIsEmptyWithoutPlugIns) {
  EXPECT_EQ(Render("@:SET.MENU.<%url%>:@@:MNU.PLUGINS:@"), "");
}

// The menus come from the plug-ins' settings as the last reload read them.
TEST_F(TemplatesTest, PluginMenuListsTheEntriesTheUserMayReach) {
  fs::create_directories(dir_ / "plugins/notes");
  Write("plugins/notes/settings.plugin.txt",
        "{record=menu1}{link=index.html}{name=Notes}{default=allow}\r\n"
        "{record=menu2}{link=admin.html}{name=Admin}{groups=admin}{default=deny}\r\n"
        "{record=menu3}{link=}{name=Rooms}{target=_blank}{default=allow}\r\n");
  // Plug-in menus written after the server was built stay unseen until ReloadAll.
  EXPECT_EQ(Render("@:SET.MENU.<%url%>:@@:MNU.PLUGINS:@"), "");
  server_->ReloadAll();
  const std::string menu =
      "@:SET.TRGT.main:@@:SET.MENU.<a href=\"%url%\" target=\"%target%\">%name%</a>:@"
      "@:MNU.PLUGINS:@";
  // A visitor sees only the entries that allow by default. An empty link points at the plug-in's
  // folder, and an entry's own target overrides SET.TRGT.
  EXPECT_EQ(Render(menu),
            "<a href=\"/notes/index.html\" target=\"main\">Notes</a>"
            "<a href=\"/notes/\" target=\"_blank\">Rooms</a>");
  SignIn("root", "pw");
  // Signed in as the administrator, the admin-group entry appears too, in its record's place.
  EXPECT_EQ(Render(menu),
            "<a href=\"/notes/index.html\" target=\"main\">Notes</a>"
            "<a href=\"/notes/admin.html\" target=\"main\">Admin</a>"
            "<a href=\"/notes/\" target=\"_blank\">Rooms</a>");
}

// Menu records are read as menu1, menu2 and so on, in that order whatever their order in the file,
// and reading stops at the first missing number, so menu4 is dropped. The server record and a
// stray plain file in the plugins folder add no entries.
TEST_F(TemplatesTest, PluginMenusAreReadInRecordOrderUpToTheFirstGap) {
  fs::create_directories(dir_ / "plugins/notes");
  Write("plugins/notes/settings.plugin.txt",
        "{record=server}{plugindll=x.so}\r\n"
        "{record=menu2}{name=second}\r\n"
        "{record=menu1}{name=first}\r\n"
        "{record=menu4}{name=after the gap}\r\n");
  Write("plugins/stray.dir", "not a folder");
  server_->ReloadAll();
  const std::vector<PluginMenuEntry>& entries = server_->plugins().menus();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].folder, "notes");
  EXPECT_EQ(GetField(entries[0].record, "name"), "first");
  EXPECT_EQ(GetField(entries[1].record, "name"), "second");
}

TEST_F(TemplatesTest, FolderListTakesItsCellCountFromTheSymbol) {
  // The number after "FOLDERS-" is passed on as the cell count, and no number passes "".
  EXPECT_EQ(Render("@:OBJ.FOLDERS-2:@"), FolderList(*server_, Context(), "2"));
  EXPECT_EQ(Render("@:OBJ.FOLDERS:@"), FolderList(*server_, Context(), ""));
  // Three folders: two to a row breaks the row once, four to a row never.
  EXPECT_NE(Render("@:OBJ.FOLDERS-2:@").find("</TR><TR>"), std::string::npos);
  EXPECT_EQ(Render("@:obj.folders:@").find("</TR><TR>"), std::string::npos);
}

// Each render shows the counter and then increments it, saving the whole settings file. After two
// renders the file holds 9 and keeps its other fields and records.
TEST_F(TemplatesTest, CounterCountsEveryPageAndSavesTheSettings) {
  EXPECT_EQ(Render("@:SYS.COUNTER:@"), "7");
  EXPECT_EQ(Render("<p>@:SYS.COUNTER:@</p>"), "<p>8</p>");
  RecordTable saved;
  ASSERT_TRUE(LoadRecordList((dir_ / "settings/system.db.txt").string(), saved));
  std::string conf = FindRecord(saved, "const", "serverconf");
  EXPECT_EQ(GetField(conf, "counter"), "9");
  EXPECT_EQ(GetField(conf, "name"), "myhost");
  EXPECT_EQ(GetField(FindRecord(saved, "const", "build"), "id"), "B42");
}

TEST_F(TemplatesTest, CounterThatIsNotANumberStartsAgain) {
  server_->ChangeSettings([](Settings& s) { SetField(s.serverconf, "counter", "lots"); }, false);
  // A counter that is not a number is shown as it stands once, then restarts at 1.
  EXPECT_EQ(Render("@:SYS.COUNTER:@|@:SYS.COUNTER:@"), "lots|1");
}

TEST_F(TemplatesTest, UsersOnLineAreThoseSeenInTheLastFiveMinutes) {
  // ann four minutes ago, root six, <eve> ten seconds, kim never.
  EXPECT_EQ(Render("@:SYS.USERCNT:@ @:SYS.USERLIST:@"), "2 ann,&lt;eve&gt;");
  // Chat: ann thirty seconds ago, root two minutes.
  EXPECT_EQ(Render("@:SYS.ROOMUSERCNT:@ @:SYS.ROOMLIST:@"), "1 ann");
  // Two minutes later the user last seen four minutes ago passes the five-minute mark, and only
  // the one seen ten seconds ago remains.
  SetCurrentTimeSource([] { return kNow + 2 * 60; });
  EXPECT_EQ(Render("@:SYS.USERCNT:@ @:SYS.USERLIST:@"), "1 &lt;eve&gt;");
}

TEST_F(TemplatesTest, DateAndTimeUseTheLongLocalFormats) {
  struct tm tm {};
  std::time_t now = kNow;
  // The expected text uses the local time zone, as the renderer does.
  localtime_r(&now, &tm);
  char date[64], time[64];
  std::strftime(date, sizeof date, "%A, %d %B %Y", &tm);
  std::strftime(time, sizeof time, "%H:%M:%S", &tm);
  EXPECT_EQ(Render("@:SYS.DATE:@ @:SYS.TIME:@"), std::string(date) + " " + time);
}

TEST_F(TemplatesTest, RoomCountIsTheLinesOfTheRoomsFile) {
  Write("settings/rooms.db.txt", "{room=a}\r\n{room=b}\r\n{room=c}\r\n");
  // The count is the number of lines in the rooms file, here 3.
  EXPECT_EQ(Render("@:SYS.NOOFROOMS:@"), "3");
}

TEST_F(TemplatesTest, FindServerWithoutANameOnPort80) {
  server_->ChangeSettings([](Settings& s) { SetField(s.serverconf, "name", ""); }, false);
  server_->ChangeSettings([](Settings& s) { SetField(s.serverconf, "bindport", "80"); }, false);
  // With no name and port 80 there is nothing to build the address from, so the error text is
  // shown.
  EXPECT_EQ(Render("@:SYS.FINDSERVER:@"), "Error No Server Name");
}

// A template is opened inside its folder, as a file answer is: a name that a
// link leads out of the folder through renders nothing.
TEST_F(TemplatesTest, RendersTemplateFilesInsideTheirFolderOnly) {
  fs::create_directories(dir_ / "site");
  Write("site/page.htt", "<b>@:SYS.USERNAME:@</b>@:SYS.TIM");
  Write("secret.htt", "secret @:SYS.USERNAME:@");
  fs::create_symlink(dir_ / "secret.htt", dir_ / "site/out.htt");
  fs::create_symlink(dir_ / "site/page.htt", dir_ / "site/in.htt");
  struct Case {
    const char* name;
    bool rendered;
  } const cases[] = {{"page.htt", true}, {"in.htt", true}, {"none.htt", false}, {"out.htt", false}};
  for (const Case& c : cases) {
    std::string out = "kept:";
    RequestContext request = Context();
    request.ChooseDocument((dir_ / "site").string() + "/" + c.name);
    EXPECT_EQ(RenderTemplate(*server_, request, out), c.rendered) << c.name;
    // RenderTemplate appends to what the string already holds, and the unfinished symbol at the
    // end of the page renders nothing.
    EXPECT_EQ(out, c.rendered ? "kept:<b>ann</b>" : "kept:") << c.name;
  }
}

}  // namespace
}  // namespace qh
