// The wizard's window driven as the owner drives it, offscreen: the
// installation's order of pages, the search with its results and publishing,
// the hand-picked folder, the style and welcome texts, the network check.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "common/records/record_file.h"
#include "setup/wizard/content_wizard.h"
#include "wizard_fixture.h"

namespace qh::setup {
namespace {

// Where the preview went, and whether it was brought to the front.
class RecordingPreview : public Preview {
 public:
  // The log vector is not owned and must outlive the preview; the fixture passes its own
  // preview_log, which lives for the whole test.
  explicit RecordingPreview(std::vector<std::string>* log) : log_(log) {}
  void Navigate(const QString& address, bool fresh) override {
    log_->push_back((fresh ? "fresh " : "go ") + address.toStdString());
  }
  void Refresh() override { log_->push_back("refresh"); }
  // Bringing to front and placement are not recorded, and Frame always reports an empty rectangle.
  void ShowOnTop() override {}
  void Place(const QRect&) override {}
  QRect Frame() const override { return {}; }

 private:
  std::vector<std::string>* log_;
};

// Language records pair a key with its text. The detection list is one comma-separated text that
// the wizard shows as four depth items. The count labels put their text after the number, giving
// "1 albums".
constexpr char kLanguage[] =
    "{name=en_detecttypes}{text=Normal, Deep, Quick, By hand}\r\n"
    "{name=en_albums_found}{text=albums}\r\n"
    "{name=en_websites_found}{text=web sites}\r\n"
    "{name=en_ClicktoFinish}{text=Click to finish}\r\n"
    "{name=en_net1}{text=The server does not answer here.}\r\n";

class WizardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // serverconf gives the name, style, welcome texts and banner state that the pages show. Its
    // bindport 8080 is what the network page shows as the port. The welcome description keeps an
    // encoded CRLF. dnszone gives the region shown as the domain and the ns.test address that the
    // network check fetches.
    folder.Write("settings/system.db.txt",
                 "{const=serverconf}{bindport=8080}{style=blue}{language=english}{name=ann}"
                 "{welcomemsg=Hello}{welcomedesc=Line one%0D%0ALine two}{loginbanner=hide}\r\n"
                 "{const=dnszone}{location=home}{redirect=http://ns.test/}{region=example}\r\n");
    folder.Write("lang/english", kLanguage);
    // Both style sheets are empty files; their folder names alone make the two entries of the
    // style list.
    folder.Write("styles/default/style.sheet.txt", "");
    folder.Write("styles/blue/style.sheet.txt", "");
    // The content to find: a folder holding one album (published as the
    // album, by the outer folder's name) and a web site.
    for (int i = 0; i < 12; ++i) folder.Write("disk/Pictures/Trip/p" + std::to_string(i) + ".jpg", "");
    // Twelve pages and an index.html in one folder are expected to come back as a single web site
    // named "site".
    for (int i = 0; i < 12; ++i) folder.Write("disk/site/page" + std::to_string(i) + ".html", "");
    folder.Write("disk/site/index.html", "");
    // A lone text file at the top, which the results count as neither an album nor a web site.
    folder.Write("disk/readme.txt", "");
    ::setenv("QH_REGISTRY_ROOT", (folder.path() + "registry").c_str(), 1);
  }

  // Every outside effect of the wizard is swapped for a recorder or a fixed answer. The callbacks
  // capture this, so tests can change chosen and level between calls and read the logs afterwards.
  std::unique_ptr<ContentWizard> Make(std::vector<std::string> args) {
    ContentWizardSetup setup;
    setup.program_folder = folder.path();
    setup.args = std::move(args);
    setup.preview = std::make_unique<RecordingPreview>(&preview_log);
    setup.reload = [this](const std::string& port, const std::string& target) {
      // Everything from "time=" on is cut, so entries do not change from run to run. A target
      // "/?dataload=now&time=123" on port 80 is recorded as "80 /?dataload=now&"; a target without
      // "time=" is kept whole.
      reloads.push_back(port + " " + target.substr(0, target.find("time=")));
      return true;
    };
    // No real network: every fetch gets a default result and no name resolves.
    setup.fetch = [](const std::string&) { return FetchResult{}; };
    setup.resolve = [](const std::string&) { return std::optional<std::string>(); };
    setup.scan_roots = std::vector<std::string>{folder.path() + "disk"};
    // The fixture lies in /tmp, which a real search leaves out.
    setup.places = SystemPlaces{{"/proc"}};
    setup.preview_delay_ms = 0;
    setup.ask.note = [this](const QString& text) { notes.push_back(text.toStdString()); };
    setup.ask.message = [this](const QString& text) { messages.push_back(text.toStdString()); };
    // Returns whatever chosen holds at the moment of the call; an empty optional plays the owner
    // cancelling the folder dialog.
    setup.ask.choose_folder = [this]() -> std::optional<ChosenFolder> { return chosen; };
    // Records "caption|name" and answers with level, 2 by default; an empty level plays a
    // cancelled access dialog.
    setup.ask.choose_access = [this](const QString& caption, const QString& name,
                                     const QString&) -> std::optional<int> {
      access_asked.push_back(caption.toStdString() + "|" + name.toStdString());
      return level;
    };
    auto wizard = std::make_unique<ContentWizard>(std::move(setup));
    // The wizard is shown before it is returned, because the tests expect the style list and the
    // first reload to exist right after Make.
    wizard->show();
    return wizard;
  }

  // The search runs while events are processed, so the loop pumps them in slices of 50 ms. It
  // stops after 20 seconds at most, and the assertion then fails if the search is still running.
  static void WaitForSearch(ContentWizard& wizard) {
    QElapsedTimer timer;
    timer.start();
    while (wizard.searching() && timer.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(wizard.searching());
  }

  std::string Setting(const std::string& key) {
    RecordTable table;
    LoadRecordList(folder.path() + "settings/system.db.txt", table);
    return GetField(FindRecord(table, "const", "serverconf"), key, "<none>");
  }

  test::ProgramFolder folder;
  std::vector<std::string> preview_log;
  std::vector<std::string> reloads;
  std::vector<std::string> notes;
  std::vector<std::string> messages;
  std::vector<std::string> access_asked;
  std::optional<ChosenFolder> chosen;
  std::optional<int> level = 2;
};

TEST_F(WizardWindowTest, AnInstallationRunsContentHomePageStyleAndWelcomeTexts) {
  // "-i" starts an installation on the content page.
  auto wizard = Make({"-i"});
  EXPECT_EQ(wizard->CurrentPage(), WizardPage::SelectContent);
  // The first show: styles sorted with the configured one chosen, a reload at the registry's port (80 here).
  EXPECT_EQ(wizard->stylename()->count(), 2);
  EXPECT_EQ(wizard->stylename()->currentText(), "blue");
  EXPECT_EQ(wizard->detecttype()->count(), 4);
  EXPECT_EQ(reloads, (std::vector<std::string>{"80 /?dataload=now&"}));
  EXPECT_EQ(wizard->NetworkField("sname")->text(), "ann");
  EXPECT_EQ(wizard->NetworkField("sdomain")->text(), "example");

  wizard->Next();  // the search
  WaitForSearch(*wizard);
  ASSERT_EQ(wizard->CurrentPage(), WizardPage::SearchResults);
  EXPECT_EQ(wizard->CountLabel("en_albums_found")->text(), "1 albums");
  EXPECT_EQ(wizard->CountLabel("en_websites_found")->text(), "1 web sites");

  reloads.clear();
  // Publishing happens only on this Next, not when the search ends.
  wizard->Next();  // publish the findings
  const std::string virtuals = folder.Read("settings/virtual.db.txt");
  // The album found in Pictures/Trip is published under the outer Pictures path, closed by default
  // with a group list. The web site below is published as an open folder with no groups.
  EXPECT_NE(virtuals.find("{virtual=Pictures}{directory=" + folder.path() + "disk/Pictures}"
                          "{groups=admin-family-friends}{users=}{default=deny}{type=album}{index=}"),
            std::string::npos);
  EXPECT_NE(virtuals.find("{virtual=site}{directory=" + folder.path() + "disk/site}{groups=}{users=}"
                          "{default=allow}{type=folder}{index=}"),
            std::string::npos);
  EXPECT_EQ(reloads.size(), 1u);  // the server hears of the new folders at once

  // Web content was found: the home page choice, the current settings shown.
  ASSERT_EQ(wizard->CurrentPage(), WizardPage::HomePage);
  // Two choices: the default page at index 0 and the published site.
  EXPECT_EQ(wizard->website()->count(), 2);
  EXPECT_EQ(wizard->website()->currentIndex(), 0);
  // Unchecked, matching loginbanner=hide in the settings.
  EXPECT_FALSE(wizard->bannerbox()->isChecked());
  wizard->website()->setCurrentIndex(1);
  // The select button saves the chosen site as the home folder and keeps "hide", because the box
  // is unchecked.
  wizard->findChild<QPushButton*>("en_select", Qt::FindChildrenRecursively)->click();
  EXPECT_EQ(Setting("homefolder"), "site");
  EXPECT_EQ(Setting("loginbanner"), "hide");
  // The default page stores an empty home folder and "show", whatever the box says.
  wizard->website()->setCurrentIndex(0);
  wizard->SaveHomePage();
  EXPECT_EQ(Setting("homefolder"), "");
  EXPECT_EQ(Setting("loginbanner"), "show");

  wizard->Next();  // the installation goes on to the style page
  EXPECT_EQ(wizard->CurrentPage(), WizardPage::StyleSelect);
  // Setting the text alone writes the style to disk; no Next or save call is needed.
  wizard->stylename()->setCurrentText("default");
  EXPECT_EQ(Setting("style"), "default");

  wizard->Next();
  ASSERT_EQ(wizard->CurrentPage(), WizardPage::WelcomeMsgForm);
  EXPECT_EQ(wizard->welcomemsg()->text(), "Hello");
  wizard->welcomemsg()->setText("Welcome home");
  wizard->SaveWelcomeMessage();
  EXPECT_EQ(Setting("welcomemsg"), "Welcome home");

  wizard->Next();
  ASSERT_EQ(wizard->CurrentPage(), WizardPage::WelcomeDescForm);
  // The stored %0D%0A comes back as a single line break in the editor.
  EXPECT_EQ(wizard->welcomedesc()->toPlainText(), "Line one\nLine two");
  wizard->welcomedesc()->setPlainText("First\nSecond");
  wizard->SaveWelcomeDescription();
  // The line break is stored as %0A only, so the CR from the original text is not brought back.
  EXPECT_NE(folder.Read("settings/system.db.txt").find("{welcomedesc=First%0ASecond}"), std::string::npos);

  wizard->Next();
  EXPECT_EQ(wizard->CurrentPage(), WizardPage::ChooseMenu);
  // No message box was raised anywhere in the run.
  EXPECT_TRUE(messages.empty());
}

TEST_F(WizardWindowTest, WithoutWebContentPublishingGoesStraightToTheMenu) {
  // With the site gone, only the album remains to be found.
  std::filesystem::remove_all(folder.path() + "disk/site");
  // "-c" opens straight on the menu page rather than the content page.
  auto wizard = Make({"-c"});
  EXPECT_EQ(wizard->CurrentPage(), WizardPage::ChooseMenu);
  wizard->ShowPage(WizardPage::SelectContent);
  wizard->Search();
  WaitForSearch(*wizard);
  // With no web content, publishing skips the home page.
  wizard->Next();
  EXPECT_EQ(wizard->CurrentPage(), WizardPage::ChooseMenu);
  EXPECT_NE(folder.Read("settings/virtual.db.txt").find("{virtual=Pictures}"), std::string::npos);
}

TEST_F(WizardWindowTest, TheLastDepthItemLeadsToTheHandPickedPage) {
  auto wizard = Make({});
  wizard->ShowPage(WizardPage::SelectContent);
  // Index 3 is "By hand", the last of the four items from the language text.
  wizard->detecttype()->setCurrentIndex(3);
  wizard->Next();
  EXPECT_EQ(wizard->CurrentPage(), WizardPage::AddPhotos);
  EXPECT_FALSE(wizard->searching());
}

TEST_F(WizardWindowTest, ACancelledSearchPublishesNothing) {
  // The 3000 folders are spread over d0 to d49, sixty in each. This makes the search long enough
  // for the cancel click to have a chance to land while it runs.
  for (int i = 0; i < 3000; ++i) folder.MakeFolder("disk/many/d" + std::to_string(i % 50) + "/e" + std::to_string(i));
  auto wizard = Make({});
  wizard->ShowPage(WizardPage::SelectContent);
  wizard->Search();
  // Back stays disabled while the search runs.
  EXPECT_FALSE(wizard->back_button()->isEnabled());
  // The search page's own button, as the owner would press it.
  QPushButton* cancel = wizard->findChild<QPushButton*>("searchcancel");
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  WaitForSearch(*wizard);
  EXPECT_TRUE(wizard->back_button()->isEnabled());
  // Either the cancel arrived in time (back to the content page) or the
  // search had ended already; nothing is published before Next on the results.
  EXPECT_TRUE(wizard->CurrentPage() == WizardPage::SelectContent ||
              wizard->CurrentPage() == WizardPage::SearchResults);
  // The virtual folder list holds nothing.
  EXPECT_EQ(folder.Read("settings/virtual.db.txt"), "");
}

TEST_F(WizardWindowTest, AHandPickedFolderIsPublishedWithTheChosenLevelAndShown) {
  folder.MakeFolder("disk/Family Photos");
  auto wizard = Make({});
  // Set after Make on purpose: the chooser reads chosen only when AddByHand runs.
  chosen = ChosenFolder{QString::fromStdString(folder.path() + "disk/Family Photos"), "Family Photos"};
  struct Case {
    int level;
    FolderType type;
    std::string fields;
  };
  // Each case gives the access level the dialog returns, the type asked for, and the fields
  // expected for them.
  const Case cases[] = {
      {0, FolderType::Album, "{groups=admin-family}{users=}{default=deny}{type=album}"},
      {1, FolderType::Music, "{groups=admin-family-friends}{users=}{default=deny}{type=music}"},
      {2, FolderType::Folder, "{groups=}{users=}{default=allow}{type=folder}"},
  };
  for (const Case& c : cases) {
    level = c.level;
    // Each add of the same folder replaces its record, so after every case the file holds exactly
    // one line.
    wizard->AddByHand(c.type);
    EXPECT_EQ(folder.Read("settings/virtual.db.txt"),
              "{virtual=Family Photos}{directory=" + folder.path() + "disk/Family Photos}" + c.fields + "\r\n");
  }
  // kLanguage has no en_access record, and the expected caption is that key with "**" in front.
  EXPECT_EQ(access_asked.back(), "**en_access|Family Photos");
  // The space in the folder name is sent as %20.
  EXPECT_EQ(reloads.back(), "80 /Family%20Photos/?dataload=now&");
  // rfind with position 0 is a prefix test: the fresh preview address must start this way, with
  // only the time value varying.
  EXPECT_EQ(preview_log.back().rfind("fresh http://localhost:80/Family%20Photos/?dataload=now&time=", 0), 0u);
  EXPECT_EQ(notes.back(), "Click to finish");
  // The wizard stays open after a folder is added by hand.
  EXPECT_TRUE(wizard->isVisible());

  // Cancel in the access dialog, or a folder that is gone: nothing changes.
  const std::string before = folder.Read("settings/virtual.db.txt");
  // Cancel in the access dialog.
  level.reset();
  wizard->AddByHand(FolderType::Album);
  level = 2;
  // A chosen folder that does not exist on disk.
  chosen = ChosenFolder{QString::fromStdString(folder.path() + "disk/gone"), "gone"};
  wizard->AddByHand(FolderType::Album);
  // Cancel in the folder dialog.
  chosen.reset();
  wizard->AddByHand(FolderType::Album);
  EXPECT_EQ(folder.Read("settings/virtual.db.txt"), before);
}

TEST_F(WizardWindowTest, NetworkCheckWithTheLocalServerDown) {
  // The name service answers, the local server does not.
  ContentWizardSetup setup;
  setup.program_folder = folder.path();
  setup.preview = std::make_unique<RecordingPreview>(&preview_log);
  // Every reload fails, which plays the local server being down.
  setup.reload = [](const std::string&, const std::string&) { return false; };
  setup.fetch = [](const std::string& url) {
    // Only addresses starting with the dnszone redirect get an answer (200, "open"); every other
    // fetch is refused.
    if (url.rfind("http://ns.test/", 0) == 0) return FetchResult{true, 200, "open", ""};
    return FetchResult{false, 0, "", "refused"};
  };
  // Every name resolves to the same address, which the page shows as the DNS field.
  setup.resolve = [](const std::string&) { return std::optional<std::string>("1.2.3.4"); };
  setup.ask.message = [this](const QString& text) { messages.push_back(text.toStdString()); };
  ContentWizard check(std::move(setup));
  check.show();
  check.NetworkCheck();
  EXPECT_EQ(check.CurrentPage(), WizardPage::NetworkCheck);
  EXPECT_EQ(check.stest()->toPlainText(), "The server does not answer here.");
  // The port shown comes from bindport in the settings, not from the 80 used for reloads.
  EXPECT_EQ(check.NetworkField("sport")->text(), "8080");
  EXPECT_EQ(check.NetworkField("sdns")->text(), "1.2.3.4");
  // The outcome is shown in the page's text box, not in a message box.
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace qh::setup
