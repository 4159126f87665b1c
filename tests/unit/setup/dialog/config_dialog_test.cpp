// The basic configuration dialog driven like a user would, offscreen: which
// page Next and Back lead to, what the boxes say, what lands on disk; the
// name service is qhnamed on loopback.
#include "setup/ui/config_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <future>

#include "common/records/record_file.h"
#include "../name_service_fixture.h"
#include "../setup_fixture.h"
#include "setup/core/name_check.h"
#include "setup/ui/prompter.h"

namespace qh::setup::test {
namespace {

namespace fs = std::filesystem;

// Answers every box at once and writes down what it said.
class RecordingPrompter : public Prompter {
 public:
  // Every text the dialog shows goes into said, in order, so a test can compare the whole list or
  // only its last entry. Warn joins the caption and the text with ": ", which the error report
  // check relies on.
  void Inform(const QString& text) override { said.push_back(text.toStdString()); }
  void Warn(const QString& caption, const QString& text) override {
    said.push_back(caption.toStdString() + ": " + text.toStdString());
  }
  // Confirm returns the confirm field, which a test may flip. AskYesNo always answers yes.
  bool Confirm(const QString& text) override {
    said.push_back(text.toStdString());
    return confirm;
  }
  bool AskYesNo(const QString&, const QString& text) override {
    said.push_back(text.toStdString());
    return true;
  }
  // opened collects every address the dialog asks to open.
  void OpenAddress(const QString& address) override { opened.push_back(address.toStdString()); }

  std::vector<std::string> said, opened;
  bool confirm = true;
};

// SetUp builds a program folder holding the English language file, a build record, the server
// program the save registers, and a system file. That file starts with the loopback zone and has a
// second zone after it. ports_ takes its usual and alternative ports from reserved_.
class ConfigDialogTest : public SetupFolderTest {
 protected:
  void SetUp() override {
    SetupFolderTest::SetUp();
    zone_ = std::make_unique<LoopbackZone>(Path("names.db.txt"));
    // The language file the program ships with.
    fs::create_directories(Path("prog/lang"));
    // QH_SOURCE_DIR is a string literal, so it joins with the relative path at compile time.
    fs::copy_file(QH_SOURCE_DIR "/data/lang/english", Path("prog/lang/english"));
    Write("prog/build.txt", "{id=0.1.0}{description=Quillhaven}\r\n");
    Write("prog/qhservice", "server");  // what the save registers
    Write("prog/settings/system.db.txt", zone_->Record() + "\r\n" +
                                             "{const=dnszone}{location=Other}{region=other.test}\r\n");
    ports_ = reserved_.ports();
    server_ = std::make_unique<ServerRegistration>(folder_, false, Recorder());
    server_->set_elevate(false);
  }
  // An empty fetcher falls back to the real one with a five-second limit. The dialog is shown so
  // that the isVisible checks in the tests mean something.
  std::unique_ptr<ConfigDialog> Open(std::vector<std::string> args = {"-x"}, Fetcher fetch = {}) {
    ConfigDialogSetup setup{folder_, std::move(args), server_.get(),
                            fetch ? fetch : RealFetcher(std::chrono::seconds(5)), ports_, false, "",
                            &prompter_};
    auto dialog = std::make_unique<ConfigDialog>(setup);
    dialog->show();
    return dialog;
  }
  // A missing widget is reported by its object name and comes back as null.
  template <typename T>
  static T* Find(ConfigDialog& d, const char* name) {
    T* w = d.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void Type(ConfigDialog& d, const char* name, const QString& text) {
    Find<QLineEdit>(d, name)->setText(text);
  }
  // Waits until the work a step started on its own thread is over.
  static void Settle(ConfigDialog& d) {
    for (int i = 0; i < 3000 && d.busy(); ++i) QTest::qWait(10);
    ASSERT_FALSE(d.busy()) << "the dialog's work did not end";
  }
  // Click and Next both settle, so the test sees the page that the finished step led to.
  static void Click(ConfigDialog& d, const char* name) {
    QTest::mouseClick(Find<QPushButton>(d, name), Qt::LeftButton);
    Settle(d);
  }
  static void Next(ConfigDialog& d) {
    d.Next();
    Settle(d);
  }
  // Fills the first user and goes on to the network page.
  void ToNetworkPage(ConfigDialog& d, int conftype) {
    Type(d, "funame", "ann");
    Type(d, "fupass", "Secret1");
    Type(d, "temail", "ann@home.test");
    Next(d);
    Next(d);
    ASSERT_EQ(d.CurrentPage(), Page::ConfigureLocal);
    d.findChild<QComboBox*>("conntype")->setCurrentIndex(1);
    d.findChild<QButtonGroup*>()->button(conftype)->setChecked(true);
  }
  // The saved server record; empty (and the checks fail, not crash) when the save did not happen.
  static std::string ServerRecord(const RecordTable& system) {
    return FindRecord(system, "const", "serverconf");
  }
  // Reads a caption straight from the language file, so expectations follow that file's wording
  // and not fixed strings.
  std::string LangText(const std::string& key) {
    RecordTable t;
    LoadRecordList(Path("prog/lang/english"), t);
    return GetField(FindRecord(t, "name", key), "text");
  }

  std::unique_ptr<LoopbackZone> zone_;
  ReservedPorts reserved_;
  NetworkPorts ports_;
  std::unique_ptr<ServerRegistration> server_;
  RecordingPrompter prompter_;
};

// With only one language file the language page is skipped. A caption starting with "**" would
// mark a key missing from the language file. There are exactly three radio buttons.
TEST_F(ConfigDialogTest, OneLanguageFileSkipsTheLanguagePageAndCaptionsComeFromIt) {
  auto d = Open();
  EXPECT_EQ(d->CurrentPage(), Page::FirstUser);
  EXPECT_EQ(d->windowTitle(), "Quillhaven (0.1.0)");
  for (QLabel* label : d->findChildren<QLabel*>())
    EXPECT_FALSE(label->text().startsWith("**")) << label->objectName().toStdString();
  for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
    EXPECT_FALSE(b->text().startsWith("**")) << b->objectName().toStdString();
  EXPECT_EQ(Find<QLabel>(*d, "en_username")->text().toStdString(), LangText("en_username"));
  EXPECT_EQ(d->findChildren<QRadioButton*>().size(), 3);
}

TEST_F(ConfigDialogTest, TwoLanguagesStartOnTheLanguagePageWithEnglishChosen) {
  // A second language file with a single key. Choosing it relabels the page at once, and any key
  // the file lacks shows as "**" followed by the key.
  Write("prog/lang/deutsch", "{name=en_username}{text=Benutzer}\r\n");
  auto d = Open();
  EXPECT_EQ(d->CurrentPage(), Page::ChooseLanguage);
  auto* lang = Find<QComboBox>(*d, "lang");
  EXPECT_EQ(lang->currentText(), "english");
  lang->setCurrentIndex(lang->findText("deutsch"));
  EXPECT_EQ(Find<QLabel>(*d, "en_username")->text(), "Benutzer");
  EXPECT_EQ(Find<QLabel>(*d, "en_password")->text(), "**en_password") << "missing keys stand out";
  d->Back();
  EXPECT_EQ(d->CurrentPage(), Page::ChooseLanguage) << "nothing before the first page";
  Click(*d, "en_select1");
  EXPECT_EQ(d->CurrentPage(), Page::FirstUser);
}

TEST_F(ConfigDialogTest, FirstUserPageStaysUntilTheUserIsComplete) {
  auto d = Open();
  Type(*d, "funame", "ann");
  Type(*d, "fupass", "Secret1");
  // An address with nothing before the @ is refused with the language file's error, and the page
  // stays.
  Type(*d, "temail", "@home.test");
  Click(*d, "en_next");
  EXPECT_EQ(d->CurrentPage(), Page::FirstUser);
  EXPECT_EQ(prompter_.said, std::vector<std::string>{LangText("en_email_error")});
  Type(*d, "temail", "a@home.test");
  Click(*d, "en_next");
  EXPECT_EQ(d->CurrentPage(), Page::WhyOnline);
  Click(*d, "en_back1");
  EXPECT_EQ(d->CurrentPage(), Page::FirstUser);
}

TEST_F(ConfigDialogTest, AlternativeTypeSkipsTheNamePageAndSaves8080) {
  auto d = Open();
  // With the alternative type, Next informs about the alternative port and goes straight to Done.
  // The following Next saves, emits Saved once and hides the dialog.
  ToNetworkPage(*d, 2);
  Next(*d);
  EXPECT_EQ(prompter_.said, std::vector<std::string>{LangText("en_UsingAltPort")});
  EXPECT_EQ(d->CurrentPage(), Page::Done);
  EXPECT_EQ(d->local_port(), ports_.alternative);
  QSignalSpy saved(d.get(), &ConfigDialog::Saved);
  Next(*d);
  EXPECT_EQ(saved.count(), 1);
  EXPECT_FALSE(d->isVisible());
  RecordTable system;
  ASSERT_TRUE(LoadRecordList(Path("prog/settings/system.db.txt"), system));
  EXPECT_EQ(system[0], zone_->Record());
  EXPECT_EQ(GetField(ServerRecord(system), "bindport"), ports_.alternative);
  EXPECT_EQ(GetField(ServerRecord(system), "name"), "");
  // Asks the loopback service directly whether a name under the domain was set; "Not Set" confirms
  // the save registered nothing.
  EXPECT_EQ(zone_->service().Handle({"GET", "/dbzone.cgi", "show=1&host=ann&domain=home.test", "127.0.0.1"}).body,
            "Not Set") << "no name was registered";
}

TEST_F(ConfigDialogTest, UsualPortHeldLeadsToTheAdviceThenToTheNamePage) {
  // Another listener holds the usual port, so the dialog moves to the alternative port and shows
  // the network advice. After Back, Next passes the advice page again and reaches the name page,
  // and the save keeps the alternative port.
  TestListener other;
  ASSERT_EQ(other.Open(ports_.usual), ListenFailure::None);
  auto d = Open();
  ToNetworkPage(*d, 0);
  Next(*d);
  EXPECT_EQ(d->CurrentPage(), Page::NetError);
  EXPECT_EQ(d->local_port(), ports_.alternative);
  EXPECT_EQ(Find<QPlainTextEdit>(*d, "netadvice")->toPlainText().toStdString(),
            LangText("en_ErrUsingAltPort"));
  d->Back();
  EXPECT_EQ(d->CurrentPage(), Page::ConfigureLocal);
  Next(*d);
  Next(*d);
  EXPECT_EQ(d->CurrentPage(), Page::ChooseName);
  Type(*d, "sname", "ann");
  Next(*d);
  Next(*d);
  RecordTable system;
  ASSERT_TRUE(LoadRecordList(Path("prog/settings/system.db.txt"), system));
  EXPECT_EQ(GetField(ServerRecord(system), "bindport"), ports_.alternative);
}

TEST_F(ConfigDialogTest, WithoutANameServiceAnEmptyNameGoesOn) {
  // A system file whose zone has no test address. No probe runs, so the dialog goes straight to
  // the name page with this notice. An empty name moves on to Done, but a typed name is checked
  // again, and "x.y" is refused.
  Write("prog/settings/system.db.txt", "{const=dnszone}{location=home}{redirect=}{region=home}\r\n");
  auto d = Open();
  ToNetworkPage(*d, 0);
  Next(*d);
  ASSERT_EQ(d->CurrentPage(), Page::ChooseName) << "nothing was probed: no failure to report";
  EXPECT_EQ(Find<QLabel>(*d, "en_progress")->text().toStdString(),
            "The connection from the Internet was not tested: no test address is known.");
  Next(*d);
  EXPECT_EQ(d->CurrentPage(), Page::Done);
  Type(*d, "sname", "x.y");
  d->Back();
  Next(*d);
  EXPECT_EQ(d->CurrentPage(), Page::ChooseName) << "a typed name is still checked";
}

TEST_F(ConfigDialogTest, NameCheckFreeLeadsToDoneTakenStays) {
  // Registers a name at the loopback service first so that the check finds it taken. "my-site" is
  // refused with the format error. A free name reaches Done, and the access text appears both in a
  // box and as the window title.
  zone_->service().Handle({"GET", "/dbzone.cgi", "add=1&host=bob&domain=home.test&pw=x1", "127.0.0.1"});
  auto d = Open();
  ToNetworkPage(*d, 0);
  Next(*d);
  ASSERT_EQ(d->CurrentPage(), Page::ChooseName);
  prompter_.said.clear();

  Type(*d, "sname", "bob");
  Click(*d, "en_select2");
  EXPECT_EQ(d->CurrentPage(), Page::ChooseName);
  EXPECT_EQ(prompter_.said.back(), "The name bob is already taken in home.test. Please choose another one.");
  Type(*d, "sname", "my-site");
  Next(*d);
  EXPECT_EQ(prompter_.said.back(), LangText("en_server_format_error"));

  Type(*d, "sname", "ann");
  Next(*d);
  EXPECT_EQ(d->CurrentPage(), Page::Done);
  const std::string access = LangText("en_access_your_site") + " ann.home.test";
  EXPECT_EQ(prompter_.said.back(), access);
  EXPECT_EQ(d->windowTitle().toStdString(), access);
  d->Back();
  EXPECT_EQ(d->CurrentPage(), Page::ChooseName);
  Next(*d);
  // After Back, the first Next checks the name again and reaches Done; the second saves. The name
  // is then registered and the saved UID equals the dialog's UID.
  Next(*d);  // saves and registers the name with the dialog's UID
  EXPECT_EQ(CheckHostName(zone_->zone(), "ann", RealFetcher()).verdict, NameVerdict::Taken);
  RecordTable system;
  LoadRecordList(Path("prog/settings/system.db.txt"), system);
  EXPECT_EQ(GetField(ServerRecord(system), "UID"), d->uid());
  EXPECT_EQ(GetField(ServerRecord(system), "bindport"), ports_.usual);
}

TEST_F(ConfigDialogTest, RemovalShowsOnlyItsPageAndRemovesTheName) {
  // The name is registered with the UID as its pw, and the system file records the same UID. "-u"
  // opens only the removal page, whose label joins the name with the zone's domain. The navigation
  // buttons stay hidden.
  const std::string uid = MakeUid();
  zone_->service().Handle(
      {"GET", "/dbzone.cgi", "add=1&host=annshouse&domain=home.test&pw=" + uid, "127.0.0.1"});
  Write("prog/settings/system.db.txt", zone_->Record() + "\r\n{const=serverconf}{name=annshouse}{UID=" +
                                           uid + "}\r\n");
  auto d = Open({"-u"});
  EXPECT_EQ(d->CurrentPage(), Page::RemoveDns);
  EXPECT_EQ(Find<QLabel>(*d, "dnsdelete")->text(), "Uninstalling DNS settings...annshouse.home.test");
  for (const char* name : {"en_next", "en_back1", "exitbtn"})
    EXPECT_FALSE(Find<QPushButton>(*d, name)->isVisible()) << name;
  Click(*d, "UninstallDNS");
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(CheckHostName(zone_->zone(), "annshouse", RealFetcher()).verdict, NameVerdict::Free);
}

TEST_F(ConfigDialogTest, FailedSaveIsReportedWithItsStepAndTheDialogStays) {
  // A directory in place of the user file makes the save fail at the step that writes users. The
  // report shows that step in brackets together with the path, and the same report goes to log.txt
  // with an "error " prefix. Next is enabled again afterwards.
  fs::create_directories(Path("prog/settings/user.db.txt"));  // a folder: cannot be written
  auto d = Open();
  ToNetworkPage(*d, 2);
  Next(*d);
  ASSERT_EQ(d->CurrentPage(), Page::Done);
  prompter_.said.clear();
  QSignalSpy saved(d.get(), &ConfigDialog::Saved);
  Next(*d);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->CurrentPage(), Page::Done);
  ASSERT_EQ(prompter_.said.size(), 1u);
  const std::string report = "CONF : [insertuser]cannot write " + folder_ + "settings/user.db.txt";
  EXPECT_EQ(prompter_.said[0], "Installation Error: An Unhandled Error occurred during installation: " +
                                   report + ". Click OK to allow this error to be reported to the "
                                   "Quality Program team.");
  EXPECT_TRUE(prompter_.opened.empty()) << "no report address is configured";
  EXPECT_EQ(Read(folder_ + "log.txt"), "error " + report + "\r\n");
  EXPECT_TRUE(Find<QPushButton>(*d, "en_next")->isEnabled());
}

// The probe of the network test may take many seconds: the window keeps
// answering, shows a progress window, and Cancel gives it back without the
// result of the probe that was given up.
TEST_F(ConfigDialogTest, TheNetworkTestRunsBesideTheWindowAndCancelDropsItsResult) {
  // Only the first probe blocks, until release is set; every later probe answers at once. probes
  // is atomic because the fetcher runs on the dialog's own thread.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> probes{0};
  Fetcher slow = [&](const std::string&) {
    if (probes++ == 0) released.wait();  // only the first probe hangs
    return FetchResult{true, 200, "open", ""};
  };
  auto d = Open({"-x"}, slow);
  ToNetworkPage(*d, 0);
  d->Next();
  QTest::qWait(50);  // the event loop runs: the window is not frozen
  EXPECT_TRUE(d->busy());
  EXPECT_FALSE(Find<QPushButton>(*d, "en_next")->isEnabled());
  auto* progress = d->findChild<QProgressDialog*>();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  QPushButton* cancel = progress->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  QTest::mouseClick(cancel, Qt::LeftButton);
  // This is checked right after the click, with no Settle, while the first probe is still blocked.
  EXPECT_TRUE(Find<QPushButton>(*d, "en_next")->isEnabled()) << "Cancel gives the window back";
  release.set_value();
  Settle(*d);
  // Once the given-up probe ends, its result must not move the page. A new Next probes a second
  // time and reaches the name page.
  EXPECT_EQ(d->CurrentPage(), Page::ConfigureLocal) << "the given-up result is dropped";
  Next(*d);
  EXPECT_EQ(d->CurrentPage(), Page::ChooseName);
  EXPECT_EQ(probes, 2);
}

// With confirm true the dialog stays open; with confirm false the exit goes ahead and the dialog
// closes.
TEST_F(ConfigDialogTest, ExitAsksAndCancelLeaves) {
  auto d = Open();
  prompter_.confirm = true;
  Click(*d, "exitbtn");
  EXPECT_TRUE(d->isVisible()) << "OK stays";
  prompter_.confirm = false;
  Click(*d, "exitbtn");
  EXPECT_FALSE(d->isVisible());
}

}  // namespace
}  // namespace qh::setup::test
