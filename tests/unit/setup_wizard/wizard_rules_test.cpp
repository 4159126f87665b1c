// The wizard's rules without its window: page moves, what is written to the
// settings and to virtual.db.txt, the choices, the reload addresses, the -p
// target and the network check's verdict.
#include <gtest/gtest.h>

#include <map>

#include "setup/content/auto_publish.h"
#include "setup/wizard/network_check.h"
#include "setup/wizard/publish_target.h"
#include "setup/wizard/reload_address.h"
#include "setup/wizard/system_settings.h"
#include "setup/wizard/virtual_folders.h"
#include "setup/wizard/wizard_choices.h"
#include "setup/wizard/wizard_pages.h"
#include "wizard_fixture.h"

namespace qh::setup {
namespace {

using P = WizardPage;

// Walks NextFrom and BackFrom over one table of pages, then checks FirstPage and MenuFrom with and
// without an installation.
TEST(WizardPages, NextBackAndMenuMoves) {
  struct Case {
    P page;
    NextStep next;
    P next_page;  // only for ShowPage
    P back;
  };
  // ChooseMenu, DoSearch and NetworkCheck have no next step; SelectContent starts the search,
  // SearchResults publishes the findings and HomePage returns to the menu, while the style and
  // welcome pages chain StyleSelect, WelcomeMsgForm, WelcomeDescForm, ChooseMenu.
  const Case cases[] = {
      {P::ChooseMenu, NextStep::Nothing, P::ChooseMenu, P::ChooseMenu},
      {P::StyleSelect, NextStep::ShowPage, P::WelcomeMsgForm, P::ChooseMenu},
      {P::WelcomeMsgForm, NextStep::ShowPage, P::WelcomeDescForm, P::StyleSelect},
      {P::WelcomeDescForm, NextStep::ShowPage, P::ChooseMenu, P::WelcomeMsgForm},
      {P::SelectContent, NextStep::Search, P::SelectContent, P::ChooseMenu},
      {P::AddPhotos, NextStep::ShowPage, P::SelectContent, P::SelectContent},
      {P::HomePage, NextStep::GoMenu, P::HomePage, P::AddPhotos},
      {P::DoSearch, NextStep::Nothing, P::DoSearch, P::DoSearch},
      {P::SearchResults, NextStep::PublishFindings, P::SearchResults, P::SelectContent},
      {P::NetworkCheck, NextStep::Nothing, P::NetworkCheck, P::ChooseMenu},
  };
  for (const Case& c : cases) {
    // Names the page in any failure message from this row.
    SCOPED_TRACE(PageName(c.page));
    const NextMove move = NextFrom(c.page);
    EXPECT_EQ(move.step, c.next);
    if (move.step == NextStep::ShowPage) {
      EXPECT_EQ(move.page, c.next_page);
    }
    EXPECT_EQ(BackFrom(c.page), c.back);
  }
  // An installation runs content, home page, style and welcome texts before the menu.
  EXPECT_EQ(FirstPage(true), P::SelectContent);
  EXPECT_EQ(FirstPage(false), P::ChooseMenu);
  // During an installation (true) SearchResults and HomePage go on to StyleSelect and
  // WelcomeDescForm ends at ChooseMenu; otherwise HomePage goes straight to ChooseMenu.
  EXPECT_EQ(MenuFrom(P::SearchResults, true), P::StyleSelect);
  EXPECT_EQ(MenuFrom(P::HomePage, true), P::StyleSelect);
  EXPECT_EQ(MenuFrom(P::WelcomeDescForm, true), P::ChooseMenu);
  EXPECT_EQ(MenuFrom(P::HomePage, false), P::ChooseMenu);
}

TEST(SystemSettings, ChangesOneFieldOfTheSectionAndKeepsTheRest) {
  test::ProgramFolder folder;
  // Two serverconf lines: only the first is expected to be read and changed, and the second to
  // stay as written.
  folder.Write("settings/system.db.txt",
               "{const=dnszone}{region=home}\r\n"
               "{const=serverconf}{style=default}{welcomemsg=Hi}\r\n"
               "{const=serverconf}{style=second}\r\n");
  EXPECT_EQ(GetSystemSetting(folder.path(), "serverconf", "style", "x"), "default");
  EXPECT_EQ(GetSystemSetting(folder.path(), "serverconf", "missing", "dflt"), "dflt");
  // The value is stored with its line break as %0D%0A and its braces removed, so it cannot break
  // the record; reading it back restores the line break but not the braces.
  ASSERT_TRUE(UpdateSystemSetting(folder.path(), "serverconf", "welcomedesc", "one\r\ntwo {x}"));
  // An existing field keeps its place in the line; a new field such as welcomedesc is appended at
  // the end.
  ASSERT_TRUE(UpdateSystemSetting(folder.path(), "serverconf", "style", "blue"));
  EXPECT_EQ(folder.Read("settings/system.db.txt"),
            "{const=dnszone}{region=home}\r\n"
            "{const=serverconf}{style=blue}{welcomemsg=Hi}{welcomedesc=one%0D%0Atwo x}\r\n"
            "{const=serverconf}{style=second}\r\n");
  EXPECT_EQ(GetSystemSetting(folder.path(), "serverconf", "welcomedesc", ""), "one\r\ntwo x");
}

TEST(SystemSettings, AMissingFileReadsAsEmptyAndIsCreatedByAChange) {
  test::ProgramFolder folder;
  folder.MakeFolder("settings");
  EXPECT_EQ(GetSystemSetting(folder.path(), "serverconf", "style", "default"), "default");
  // Writing even an empty value creates the file with one serverconf line.
  ASSERT_TRUE(UpdateSystemSetting(folder.path(), "serverconf", "homefolder", ""));
  EXPECT_EQ(folder.Read("settings/system.db.txt"), "{const=serverconf}{homefolder=}\r\n");
}

TEST(VirtualFolders, RecordsAndAccessLevels) {
  // Level 0 gives the admin-family group and default deny; level 1 adds friends.
  VirtualFolder hand{"Holiday", "/home/ann/Pictures/Holiday", AccessForLevel(0), FolderType::Album,
                     "", false};
  EXPECT_EQ(VirtualFolderRecord(hand),
            "{virtual=Holiday}{directory=/home/ann/Pictures/Holiday}{groups=admin-family}{users=}"
            "{default=deny}{type=album}");
  hand.access = AccessForLevel(1);
  hand.type = FolderType::Music;
  EXPECT_EQ(VirtualFolderRecord(hand),
            "{virtual=Holiday}{directory=/home/ann/Pictures/Holiday}{groups=admin-family-friends}"
            "{users=}{default=deny}{type=music}");
  // Public: no groups, allowed to everyone; detected content writes the index field.
  VirtualFolder page{"trip.htm", "/home/ann/web/", AccessForLevel(2), FolderType::Folder,
                     "trip.htm", true};
  EXPECT_EQ(VirtualFolderRecord(page),
            "{virtual=trip.htm}{directory=/home/ann/web/}{groups=}{users=}{default=allow}"
            "{type=folder}{index=trip.htm}");
  // A folder name cannot add a field of its own.
  VirtualFolder odd{"a}{default=allow", "/x/a}{default=allow", AccessForLevel(0), FolderType::Library,
                    "", false};
  // Braces are dropped from both name and directory, so each stays one field.
  EXPECT_EQ(VirtualFolderRecord(odd),
            "{virtual=adefault=allow}{directory=/x/adefault=allow}{groups=admin-family}{users=}"
            "{default=deny}{type=library}");
}

TEST(VirtualFolders, TheServersOwnNamesAreProtected) {
  // Only the exact lower-case names usr, cmd, r and md get the type added in brackets; Usr, usr2
  // and photos stay as given.
  const std::map<std::string, std::string> cases = {
      {"usr", "usr (album)"}, {"cmd", "cmd (album)"}, {"r", "r (album)"},
      {"md", "md (album)"},   {"Usr", "Usr"},         {"photos", "photos"},
      {"usr2", "usr2"}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(ProtectedName(name, FolderType::Album), expected);
  // The bracketed suffix names the type the folder is published as.
  EXPECT_EQ(ProtectedName("cmd", FolderType::Folder), "cmd (folder)");
}

TEST(VirtualFolders, PutReplacesTheSameNameAndAppendsANewOne) {
  test::ProgramFolder folder;
  folder.Write("settings/virtual.db.txt",
               "{virtual=a}{directory=/old}\r\n{virtual=Photos}{directory=/old2}\r\n");
  // photos replaces Photos in its own place in the file, so names match without regard to letter
  // case.
  ASSERT_TRUE(PutVirtualFolder(folder.path(), {"photos", "/new", AccessForLevel(2), FolderType::Album, "", false}));
  ASSERT_TRUE(PutVirtualFolder(folder.path(), {"music", "/m", AccessForLevel(1), FolderType::Music, "", false}));
  // An empty name is refused and nothing is written for it.
  EXPECT_FALSE(PutVirtualFolder(folder.path(), {"", "/", AccessForLevel(2), FolderType::Folder, "", false}));
  // Records that were put are rewritten with the full field set, while the line for a stays as it
  // was.
  EXPECT_EQ(folder.Read("settings/virtual.db.txt"),
            "{virtual=a}{directory=/old}\r\n"
            "{virtual=photos}{directory=/new}{groups=}{users=}{default=allow}{type=album}\r\n"
            "{virtual=music}{directory=/m}{groups=admin-family-friends}{users=}{default=deny}"
            "{type=music}\r\n");
}

TEST(VirtualFolders, DetectedFoldersInPublishingOrder) {
  TAutoPublish finder;
  finder.Libraries = {"/d/Videos"};
  finder.Albums = {"/d/Pictures/usr"};
  finder.MusicLibraries = {"/d/Music"};
  finder.WebSites = {"/d/site"};
  finder.WebPages = {"/d/saved/Holiday.htm"};
  // Expected order: libraries, albums, music libraries, web sites, then web pages.
  const std::vector<VirtualFolder> folders = DetectedFolders(finder);
  std::vector<std::string> records;
  for (const VirtualFolder& f : folders) records.push_back(VirtualFolderRecord(f));
  // Detected libraries, albums and music get level 1, while sites and pages are public; each
  // record ends with an index field, empty unless the folder came from a page, and the album usr
  // gets its protected name.
  EXPECT_EQ(records, (std::vector<std::string>{
                         "{virtual=Videos}{directory=/d/Videos}{groups=admin-family-friends}{users=}"
                         "{default=deny}{type=library}{index=}",
                         "{virtual=usr (album)}{directory=/d/Pictures/usr}{groups=admin-family-friends}"
                         "{users=}{default=deny}{type=album}{index=}",
                         "{virtual=Music}{directory=/d/Music}{groups=admin-family-friends}{users=}"
                         "{default=deny}{type=music}{index=}",
                         "{virtual=site}{directory=/d/site}{groups=}{users=}{default=allow}"
                         "{type=folder}{index=}",
                         "{virtual=Holiday.htm}{directory=/d/saved/}{groups=}{users=}{default=allow}"
                         "{type=folder}{index=Holiday.htm}"}));
}

TEST(WizardChoices, StylesDepthsHomePage) {
  test::ProgramFolder folder;
  // Style folders are listed in lower case and sorted, leaving out tmp.new, TMP.old and .hidden.
  for (const char* name : {"styles/Default/x", "styles/blue/x", "styles/tmp.new/x", "styles/TMP.old/x",
                           "styles/.hidden/x"})
    folder.Write(name, "");
  EXPECT_EQ(StyleNames(folder.path()), (std::vector<std::string>{"blue", "default"}));

  // Depths 0, 1 and 2 give MinimumSize 2, 6 and 1, the values used in the content size table.
  EXPECT_EQ(MinimumSizeForDepth(0), 2);
  EXPECT_EQ(MinimumSizeForDepth(1), 6);
  EXPECT_EQ(MinimumSizeForDepth(2), 1);
  EXPECT_EQ(CountText(3, "Albums found"), "3 Albums found");

  TAutoPublish finder;
  finder.WebSites = {"/d/site", "/d/cmd"};
  finder.WebPages = {"/d/saved/Holiday.htm"};
  const std::vector<std::string> choices = HomePageChoices(finder);
  // The default entry comes first, then sites by folder name with cmd protected, then pages by
  // file name.
  EXPECT_EQ(choices, (std::vector<std::string>{"Use Default Page", "site", "cmd (folder)", "Holiday.htm"}));
  EXPECT_EQ(HomePageIndex(choices, "Holiday.htm"), 3);
  // A home page no longer among the choices falls back to entry 0, the default page.
  EXPECT_EQ(HomePageIndex(choices, "gone"), 0);

  // The default page stores an empty home folder and "show" whatever the box says.
  EXPECT_EQ(HomePageFor(0, "Use Default Page", false).homefolder, "");
  EXPECT_EQ(HomePageFor(0, "Use Default Page", false).loginbanner, "show");
  EXPECT_EQ(HomePageFor(1, "site", false).homefolder, "site");
  // A chosen folder hides the login banner unless the flag asks to show it.
  EXPECT_EQ(HomePageFor(1, "site", false).loginbanner, "hide");
  EXPECT_EQ(HomePageFor(1, "site", true).loginbanner, "show");
}

TEST(ReloadAddress, AddressesAndTime) {
  EXPECT_EQ(ReloadAddress("8080", "20261213095501"),
            "http://localhost:8080?dataload=now&time=20261213095501");
  // The blank in the folder name is sent as %20, and the folder address ends with '/'.
  EXPECT_EQ(FolderReloadAddress("80", "My Photos", "1"),
            "http://localhost:80/My%20Photos/?dataload=now&time=1");
  EXPECT_EQ(ReloadTarget("7"), "/?dataload=now&time=7");
  // ReloadTime gives 14 digits for the current time.
  const std::string time = ReloadTime(std::time(nullptr));
  EXPECT_EQ(time.size(), 14u);
  EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos);
}

TEST(PublishTarget, KindCaptionAndTypeFromTheContents) {
  test::ProgramFolder tree;
  for (int i = 0; i < 3; ++i) tree.Write("pics/p" + std::to_string(i) + ".jpg", "");
  for (int i = 0; i < 3; ++i) tree.Write("tunes/t" + std::to_string(i) + ".mp3", "");
  tree.Write("site/index.html", "");
  tree.Write("videos/a.avi", "");
  tree.Write("videos/b.mpg", "");
  tree.Write("mixed/a.avi", "");
  tree.Write("mixed/b.mpg", "");
  tree.Write("mixed/c.txt", "");
  tree.Write("my documents/notes.txt", "");
  tree.Write("saved/Holiday.htm", "");
  struct Case {
    std::string path;
    PublishTarget::Kind kind;
    std::string caption;
    FolderType type;
    std::string name;
  };
  using K = PublishTarget::Kind;
  const std::string root = tree.path();
  // mixed and my documents fall back to the unknown caption and the library type; a .htm file is a
  // WebPage, and a plain file, a missing path and the root are not publishable.
  const Case cases[] = {
      {root + "pics", K::Folder, "Publish Picture Album", FolderType::Album, "pics"},
      {root + "tunes/", K::Folder, "Publish Music Library", FolderType::Music, "tunes"},
      {root + "site", K::Folder, "Publish Web Folder", FolderType::Folder, "site"},
      {root + "videos", K::Folder, "Publish Library", FolderType::Library, "videos"},
      {root + "mixed", K::Folder, "Publish Unknown Folder Type", FolderType::Library, "mixed"},
      {root + "my documents", K::Folder, "Publish Unknown Folder Type", FolderType::Library, "my documents"},
      {root + "saved/Holiday.htm", K::WebPage, "Publish Web Folder", FolderType::Folder, "Holiday.htm"},
      {root + "my documents/notes.txt", K::NotPublishable, "", FolderType::Album, ""},
      {root + "missing", K::NotPublishable, "", FolderType::Album, ""},
      {"/", K::NotPublishable, "", FolderType::Album, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const PublishTarget target = PublishTargetFor(c.path);
    EXPECT_EQ(target.kind, c.kind);
    if (c.kind == K::NotPublishable) {
      // Every target that cannot be published carries a problem text.
      EXPECT_FALSE(target.problem.empty());
      continue;
    }
    EXPECT_EQ(target.caption, c.caption);
    EXPECT_EQ(target.folder.type, c.type);
    EXPECT_EQ(target.folder.name, c.name);
  }
  const PublishTarget page = PublishTargetFor(root + "saved/Holiday.htm");
  // A page is published as the folder it sits in, with the page as its index.
  EXPECT_EQ(page.folder.directory, root + "saved/");
  EXPECT_EQ(page.folder.index, "Holiday.htm");
  // A path with blanks arrives as several arguments and is joined again.
  EXPECT_EQ(PublishPath({"-p", "", "/home/ann/my", "documents ", ""}), "/home/ann/my documents");
}

// The network check with a name service that answers as told.
struct FakeNameService {
  // An address is matched by its start; the first prefix in the map's order that matches wins.
  std::map<std::string, FetchResult> answers;  // by address prefix
  std::vector<std::string> asked;
  Fetcher Fetch() {
    return [this](const std::string& url) {
      asked.push_back(url);
      for (const auto& [prefix, answer] : answers)
        if (url.rfind(prefix, 0) == 0) return answer;
      // Any address without a matching prefix fails as refused.
      return FetchResult{false, 0, "", "refused"};
    };
  }
};

TEST(NetworkCheck, VerdictFollowsTheFourTests) {
  const RecordTable language = {"{name=en_int_connect}{text=reached}", "{name=en_int_error}{text=failed}",
                                "{name=en_local_connect}{text=answers}", "{name=en_local_error}{text=silent}"};
  const NetworkCheckInput in{"ann home", "example", "80", "http://ns.test/"};
  // Makes a resolver that gives the same answer for every name.
  auto resolve_to = [](std::optional<std::string> address) {
    return [address](const std::string&) { return address; };
  };
  FakeNameService ns;
  ns.answers["http://ns.test/getip.pl"] = {true, 200, "203.0.113.5", ""};
  ns.answers["http://ns.test/dbzone.cgi"] = {true, 200, "203.0.113.5", ""};
  ns.answers["http://ns.test/portopen.pl"] = {true, 200, "Port is OPEN", ""};
  ns.answers["http://localhost:80"] = {true, 200, "<html>", ""};

  // With every answer in agreement, the check gives the single verdict key en_net4 and the local
  // and remote texts come from the language table.
  NetworkCheckResult all = RunNetworkCheck(in, ns.Fetch(), resolve_to("203.0.113.5"), language);
  EXPECT_EQ(all.verdict_keys, (std::vector<std::string>{"en_net4"}));
  EXPECT_EQ(all.remote_test, "reached");
  EXPECT_EQ(all.local, "answers");
  // The blank in the host name is sent as %20; asked[0] is the first query.
  EXPECT_EQ(ns.asked[1], "http://ns.test/dbzone.cgi?show=1&host=ann%20home&domain=example");
  EXPECT_EQ(ns.asked[2], "http://ns.test/portopen.pl?queryport=80");

  // The name does not resolve: the error text stands in the field, and the
  // remote answers still agree with each other.
  NetworkCheckResult no_dns = RunNetworkCheck(in, ns.Fetch(), resolve_to(std::nullopt), language);
  EXPECT_EQ(no_dns.dns, "failed");
  EXPECT_EQ(no_dns.verdict_keys, (std::vector<std::string>{"en_net5"}));

  // Port 80 closed from outside: the advice about port 80 follows.
  ns.answers["http://ns.test/portopen.pl"] = {true, 200, "closed", ""};
  EXPECT_EQ(RunNetworkCheck(in, ns.Fetch(), resolve_to("1.2.3.4"), language).verdict_keys,
            (std::vector<std::string>{"en_net2", "en_net3"}));

  // The local server down: only the local verdict.
  ns.answers.erase("http://localhost:80");
  NetworkCheckResult down = RunNetworkCheck(in, ns.Fetch(), resolve_to("1.2.3.4"), language);
  EXPECT_EQ(down.verdict_keys, (std::vector<std::string>{"en_net1"}));
  EXPECT_EQ(down.local, "silent");

  // The name service does not answer: the check ends with the error.
  ns.answers.erase("http://ns.test/getip.pl");
  NetworkCheckResult failed = RunNetworkCheck(in, ns.Fetch(), resolve_to("1.2.3.4"), language);
  EXPECT_FALSE(failed.error.empty());
  // When the first query to the name service fails, the result holds an error and no verdict.
  EXPECT_TRUE(failed.verdict_keys.empty());
}

TEST(NetworkCheck, VerdictTable) {
  // Direct calls to the verdict table with chosen inputs, one key list each.
  EXPECT_EQ(NetworkVerdict(true, true, "8080", "a", "b", "c"), (std::vector<std::string>{"en_net6"}));
  EXPECT_EQ(NetworkVerdict(true, false, "8080", "a", "a", "a"), (std::vector<std::string>{"en_net2"}));
  EXPECT_EQ(NetworkVerdict(false, false, "80", "a", "a", "a"), (std::vector<std::string>{"en_net1"}));
}

}  // namespace
}  // namespace qh::setup
