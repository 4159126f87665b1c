/*
 * Runs the content wizard: a stack of pages on a QStackedWidget, with Back, Next and Exit buttons
 * whose moves are decided by NextFrom, BackFrom and MenuFrom. The constructor fills each hook that
 * setup_ leaves empty with a real one (preview, fetcher, resolver, reload request, program start),
 * so tests replace only what they need. On first show, FirstShow reads the server record from
 * settings/system.db.txt into the fields and the language. Setting changes go through
 * UpdateSystemSetting and then a server reload and a preview refresh. The content search runs as a
 * ContentScanJob on a worker, polled by a timer and finished through a queued call back on this
 * window's thread.
 */
#include "setup/wizard/content_wizard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <ctime>

#include "common/records/record_file.h"
#include "common/support/language.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "setup/content/content_scan_job.h"
#include "setup/core/dialog_text.h"
#include "setup/core/install_log.h"
#include "setup/core/zone.h"
#include "setup/dialogs/access_dialog.h"
#include "setup/dialogs/folder_chooser.h"
#include "setup/dialogs/search_progress_view.h"
#include "setup/wizard/preview_note.h"
#include "setup/wizard/publish_target.h"
#include "setup/wizard/reload_address.h"
#include "setup/wizard/reload_request.h"
#include "setup/wizard/system_settings.h"
#include "setup/wizard/wizard_choices.h"

namespace qh::setup {

namespace {

// Converts between std::string, which the core functions take and return, and QString, which the
// widgets take.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Name of the record in the system settings that holds the server's settings; every setting this
// file reads or writes goes through it.
constexpr char kServerConf[] = "serverconf";

// The picture panel on the left of the pages.
QLabel* PicturePanel() {
  auto* panel = new QLabel("Quillhaven");
  panel->setObjectName("picturepanel");
  panel->setFixedWidth(150);
  panel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  panel->setMargin(16);
  // The selector names the object, so the gradient applies to this label only.
  panel->setStyleSheet(
      "QLabel#picturepanel { color: white; font-size: 18px; font-weight: bold;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2f6f8f, stop:1 #9cc7a4); }");
  return panel;
}

}  // namespace

ContentWizard::ContentWizard(ContentWizardSetup setup, QWidget* parent)
    : QWidget(parent),
      setup_(std::move(setup)),
      finder_(setup_.places ? *setup_.places : SystemPlaces::ForThisMachine(setup_.program_folder)) {
  // A std::exception thrown while the window is built is reported and logged instead of leaving
  // the constructor; the window keeps whatever was built before the throw.
  try {
    setObjectName("TFirstSetup");
    setWindowTitle("Config Quillhaven");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Each hook is filled only when the caller left it empty.
    if (!setup_.preview) setup_.preview = MakePreview();
    if (!setup_.fetch) setup_.fetch = RealFetcher(std::chrono::seconds(10));
    if (!setup_.resolve) setup_.resolve = SystemResolver();
    if (!setup_.reload)
      setup_.reload = [](const std::string& port, const std::string& target) {
        return SendReloadRequest(port, target);
      };
    if (!setup_.start_program)
      setup_.start_program = [](const std::vector<std::string>& argv) { platform::StartProgram(argv); };

    pages_ = new QStackedWidget;
    // The order here must match WizardPage, because CurrentPage casts the stack index to
    // WizardPage and ShowPage casts it back.
    for (QWidget* page : {BuildMenuPage(), BuildStylePage(), BuildWelcomeMsgPage(),
                          BuildWelcomeDescPage(), BuildSelectContentPage(), BuildAddPhotosPage(),
                          BuildHomePage(), BuildSearchPage(), BuildResultsPage(), BuildNetworkPage()})
      pages_->addWidget(page);

    // The pages say "Press Next": the buttons carry their words beside the arrows.
    back_ = new QPushButton(QString::fromUtf8("\u25C0 Back"));
    back_->setObjectName("en_back1");
    next_ = new QPushButton(QString::fromUtf8("Next \u25B6"));
    next_->setObjectName("en_next");
    exit_ = new QPushButton(QString::fromUtf8("\u2715 Exit"));
    exit_->setObjectName("Image7");
    connect(back_, &QPushButton::clicked, this, &ContentWizard::Back);
    connect(next_, &QPushButton::clicked, this, &ContentWizard::Next);
    connect(exit_, &QPushButton::clicked, this, &ContentWizard::Exit);

    auto* panel = new QHBoxLayout;
    panel->addStretch(1);
    panel->addWidget(back_);
    panel->addWidget(next_);
    panel->addSpacing(16);
    panel->addWidget(exit_);
    auto* right = new QVBoxLayout;
    right->addWidget(pages_, 1);
    right->addLayout(panel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(PicturePanel());
    layout->addLayout(right, 1);

    // Polls the search job every 100 ms; Search starts it and SearchFinished stops it.
    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(100);
    connect(progress_timer_, &QTimer::timeout, this, &ContentWizard::ShowSearchProgress);
    resize(620, 420);
  } catch (const std::exception& error) {
    // The "CREATE :" prefix marks the error in the log as coming from construction.
    ErrorReport(std::string("CREATE :") + error.what());
  }
}

ContentWizard::~ContentWizard() {
  // The search's worker posts to this window: it must end first.
  job_.reset();
}

WizardPage ContentWizard::CurrentPage() const {
  return static_cast<WizardPage>(pages_->currentIndex());
}

// A linear search by object name that gives nullptr when no field matches; callers here use the
// result directly, so each name they pass must belong to a field in net_fields_.
QLineEdit* ContentWizard::NetworkField(const std::string& name) const {
  for (QLineEdit* field : net_fields_)
    if (field->objectName() == Q(name)) return field;
  return nullptr;
}

QLabel* ContentWizard::CountLabel(const std::string& name) const {
  for (QLabel* label : count_labels_)
    if (label->objectName() == Q(name)) return label;
  return nullptr;
}

QString ContentWizard::Text(const std::string& key) const { return Q(Caption(language_, key)); }
QString ContentWizard::QuietText(const std::string& key) const {
  return Q(LangText(language_, key));
}

// Only an exact "-i" as the first argument counts here; the answer picks the first page and the
// menu that GoMenu goes to.
bool ContentWizard::Installing() const { return !setup_.args.empty() && setup_.args[0] == "-i"; }

void ContentWizard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // shown_ makes this run once; PublishCommandLineFolder also calls FirstShow, so the settings are
  // loaded even if the window is never shown.
  if (!shown_) FirstShow();
}

void ContentWizard::closeEvent(QCloseEvent* event) {
  // Cancelling lets the worker stop; the destructor then ends it before the rest of the window
  // goes.
  if (job_) job_->Cancel();
  // The preview window goes with the wizard, so that the program can end.
  if (QWidget* window = preview().Window()) window->close();
  QWidget::closeEvent(event);
  emit Closed();
}

void ContentWizard::FirstShow() {
  if (shown_) return;
  const std::string& folder = setup_.program_folder;
  const std::vector<std::string> styles = StyleNames(folder);
  for (const std::string& name : styles) stylename_->addItem(Q(name));
  // A first choice in case the saved style below is missing: with a combo box that cannot be
  // edited, setCurrentText on a name not in the list leaves "default" selected.
  stylename_->setCurrentText("default");

  RecordTable system;
  LoadRecordList(folder + "settings/system.db.txt", system);
  const std::string conf = FindRecord(system, "const", kServerConf);
  // When the server record or a field is missing, the defaults are "english" and "error", so a
  // missing setting shows up as the word "error" in the network fields.
  language_name_ = GetField(conf, "language", "english");
  const Zone zone = FirstZone(system);
  NetworkField("sname")->setText(Q(GetField(conf, "name", "error")));
  // An empty zone record means no zone was found.
  NetworkField("sdomain")->setText(Q(zone.record.empty() ? "error" : zone.region));
  NetworkField("sport")->setText(Q(GetField(conf, "bindport", "error")));
  // Kept for NetworkCheck, which passes it to RunNetworkCheck.
  api_ = zone.redirect;

  LoadWizardLanguage();
  local_port_ = platform::RegistryRead(platform::Hive::LocalMachine, "\\software\\quillhaven\\", "port")
                    .value_or("");
  // A missing or empty registry value gives port 80.
  if (local_port_.empty()) local_port_ = "80";

  // A run with -p publishes one folder, so the preview is not opened at start; any other run
  // places it at 800x600 and loads the site.
  const bool publishing = !setup_.args.empty() && setup_.args[0] == "-p";
  if (!publishing) {
    preview().Place(QRect(0, 0, 800, 600));
    // The same time string goes into the reload target and the preview address.
    const std::string time = ReloadTime(std::time(nullptr));
    SendReload(ReloadTarget(time));
    preview().Navigate(Q(ReloadAddress(local_port_, time)), true);
    if (preview().Window()) preview().ShowOnTop();
  }
  stylename_->setCurrentText(Q(GetField(conf, "style", "default")));
  // The first page depends on whether the installer started the wizard.
  ShowPage(FirstPage(Installing()));
  shown_ = true;
}

void ContentWizard::ShowPage(WizardPage page) {
  pages_->setCurrentIndex(static_cast<int>(page));
}

void ContentWizard::Next() {
  // The action steps return here; the method they call picks the next page itself.
  const NextMove move = NextFrom(CurrentPage());
  switch (move.step) {
    case NextStep::Nothing: return;
    case NextStep::Search: Search(); return;
    case NextStep::PublishFindings: PublishFindings(); return;
    case NextStep::GoMenu: GoMenu(); return;
    case NextStep::ShowPage: break;
  }
  const std::string& folder = setup_.program_folder;
  // The welcome texts are read from the saved settings each time their page is entered, so edits
  // that were not saved are gone when the user comes back.
  if (move.page == WizardPage::WelcomeMsgForm)
    welcomemsg_->setText(Q(GetSystemSetting(folder, kServerConf, "welcomemsg", "")));
  if (move.page == WizardPage::WelcomeDescForm)
    welcomedesc_->setPlainText(Q(GetSystemSetting(folder, kServerConf, "welcomedesc", "")));
  ShowPage(move.page);
}

void ContentWizard::Back() { ShowPage(BackFrom(CurrentPage())); }

void ContentWizard::GoMenu() { ShowPage(MenuFrom(CurrentPage(), Installing())); }

void ContentWizard::Exit() {
  // A run started by the installer (-i in any case) starts qhlink from the program folder before
  // the window closes.
  if (AsciiLower(setup_.args.empty() ? "" : setup_.args[0]) == "-i")
    setup_.start_program({setup_.program_folder + "qhlink"});
  close();
}

// Settings ------------------------------------------------------------------

bool ContentWizard::UpdateSetting(const std::string& key, const std::string& value) {
  // On failure the user sees the key and the reason, and the server is not reloaded; the return
  // value lets SaveHomePage stop after a failed first setting.
  if (const SiteChangeResult result = UpdateSystemSetting(setup_.program_folder, kServerConf, key, value);
      !result) {
    Message(Q("The setting " + key + " could not be saved. " + result.text));
    return false;
  }
  ReloadServer();
  return true;
}

void ContentWizard::ReloadServer() {
  // A new time stamp on each call gives the reload target and the address a fresh value each time.
  const std::string time = ReloadTime(std::time(nullptr));
  SendReload(ReloadTarget(time));
  preview().Navigate(Q(ReloadAddress(local_port_, time)), true);
  preview().ShowOnTop();
}

// A server that is not running has nothing to reload: it reads the files
// when it starts. So a failed request is only logged.
void ContentWizard::SendReload(const std::string& target) {
  if (!setup_.reload(local_port_, target))
    InstallLog(setup_.program_folder).Write("no reload: the server did not answer on port " + local_port_);
}

void ContentWizard::SaveStyle() {
  // An index below zero means the style list is empty, so there is nothing to save.
  if (stylename_->currentIndex() < 0) return;
  UpdateSetting("style", S(stylename_->currentText()));
}

void ContentWizard::ReloadPreview() {
  preview().Refresh();
  preview().ShowOnTop();
}

void ContentWizard::SaveWelcomeMessage() { UpdateSetting("welcomemsg", S(welcomemsg_->text())); }

void ContentWizard::SaveWelcomeDescription() {
  UpdateSetting("welcomedesc", S(welcomedesc_->toPlainText()));
}

void ContentWizard::SaveHomePage() {
  const HomePageSetting setting = HomePageFor(website_->currentIndex(),
                                              S(website_->currentText()),
                                              quillhavenlink_->isChecked());
  // loginbanner is written only when homefolder was saved.
  if (UpdateSetting("homefolder", setting.homefolder)) UpdateSetting("loginbanner", setting.loginbanner);
}

// Publishing ----------------------------------------------------------------

void ContentWizard::AddByHand(FolderType type) {
  folder_type_ = type;
  const std::optional<ChosenFolder> chosen = ChooseFolder();
  // Cancelling the chooser, or choosing an empty path, ends with nothing changed.
  if (!chosen || chosen->path.isEmpty()) return;
  // The access dialog shows the last part of the path, while the published folder takes the
  // chooser's display name.
  const QString name = Q(LastComponent(S(chosen->path)));
  const std::optional<int> level = ChooseAccess(Text("en_access"), name, chosen->path);
  if (!level) return;
  VirtualFolder folder;
  folder.name = S(chosen->display_name);
  folder.directory = S(chosen->path);
  folder.access = AccessForLevel(*level);
  folder.type = folder_type_;
  // A choice that is not a directory is dropped without a message, after both dialogs.
  if (!QFileInfo(chosen->path).isDir()) return;
  UpdateAlbum(folder, true);
}

void ContentWizard::UpdateAlbum(const VirtualFolder& folder, bool hide_wizard) {
  const std::string name = CleanOutsideText(folder.name);
  // An empty name or "/" (the root of the disk chosen as a folder) is refused before anything is
  // written.
  if (name.empty() || name == "/") {
    Message(Q("The top folder of the computer cannot be published as a whole."));
    return;
  }
  if (const SiteChangeResult result = PutVirtualFolder(setup_.program_folder, folder); !result) {
    Message(Q("The folder " + folder.directory + " could not be published. " + result.text));
    return;
  }
  // Only a window that was visible is hidden, and only that one is shown again at the end.
  const bool hid = hide_wizard && isVisible();
  if (hid) hide();
  // The local loop waits preview_delay_ms before the reload while still handling events, so other
  // slots of this window can run during the wait.
  QEventLoop wait;
  QTimer::singleShot(setup_.preview_delay_ms, &wait, &QEventLoop::quit);
  wait.exec();
  const std::string time = ReloadTime(std::time(nullptr));
  SendReload(FolderReloadTarget(name, time));
  preview().Navigate(Q(FolderReloadAddress(local_port_, name, time)), true);
  preview().ShowOnTop();
  // ShowNote blocks until the note is closed, so the wizard comes back only after that.
  ShowNote(QuietText("en_ClicktoFinish"));
  if (hid) show();
}

void ContentWizard::ShowNote(const QString& text) {
  // A test hook takes the place of the note; otherwise one PreviewNote is made once, reused,
  // placed beside the preview and shown modally.
  if (setup_.ask.note) return setup_.ask.note(text);
  if (!note_) note_ = std::make_unique<PreviewNote>();
  note_->SetDescription(text);
  note_->PlaceBeside(preview().Frame());
  note_->exec();
}

void ContentWizard::PublishCommandLineFolder() {
  FirstShow();
  // PublishTargetFor decides from the -p path whether it can be published; when it cannot, its
  // problem text is the only result.
  const PublishTarget target = PublishTargetFor(PublishPath(setup_.args));
  if (target.kind == PublishTarget::Kind::NotPublishable) {
    Message(Q(target.problem));
    return;
  }
  folder_type_ = target.folder.type;
  const std::optional<int> level =
      ChooseAccess(Q(target.caption), Q(target.folder.name), Q(target.path));
  if (!level) return;
  VirtualFolder folder = target.folder;
  folder.access = AccessForLevel(*level);
  // The wizard is not hidden here, since a -p run may never show it.
  UpdateAlbum(folder, false);
}

void ContentWizard::PublishFindings() {
  SiteChangeResult failed;
  // Each detected folder is written even after an earlier one fails; only one failure text is kept
  // for the message.
  for (const VirtualFolder& folder : DetectedFolders(finder_)) {
    SiteChangeResult result = PutVirtualFolder(setup_.program_folder, folder);
    if (!result && failed) failed = std::move(result);
  }
  if (!failed) Message(Q("Some folders could not be published. " + failed.text));
  // The server learns of the new folders now, whether or not a home page follows.
  ReloadServer();
  // With no web sites and no web pages found there is no home page to choose, so the wizard goes
  // to the menu.
  if (finder_.WebSites.empty() && finder_.WebPages.empty()) return GoMenu();
  website_->clear();
  const std::vector<std::string> choices = HomePageChoices(finder_);
  for (const std::string& choice : choices) website_->addItem(Q(choice));
  const std::string& folder = setup_.program_folder;
  // HomePageIndex selects the saved homefolder among the choices.
  website_->setCurrentIndex(
      HomePageIndex(choices, GetSystemSetting(folder, kServerConf, "homefolder", "")));
  // A missing loginbanner counts as "show", so the box starts checked.
  quillhavenlink_->setChecked(GetSystemSetting(folder, kServerConf, "loginbanner", "show") == "show");
  ShowPage(WizardPage::HomePage);
}

// The search ----------------------------------------------------------------

void ContentWizard::Search() {
  // The hand-picked depth skips the scan and goes to the page for adding folders by hand.
  if (detecttype_->currentIndex() == kHandPickedDepth) return ShowPage(WizardPage::AddPhotos);
  // A search already running is not started a second time.
  if (job_) return;
  ShowPage(WizardPage::DoSearch);
  // Back and Next stay disabled while the scan runs, so the page cannot change under it;
  // SearchFinished enables them again.
  back_->setEnabled(false);
  next_->setEnabled(false);
  search_progress_->Clear();
  // The size limit comes from the chosen depth.
  finder_.MinimumSize = MinimumSizeForDepth(detecttype_->currentIndex());
  job_ = std::make_unique<ContentScanJob>(finder_, setup_.scan_roots);
  // The callback runs on the worker's thread; the queued call runs SearchFinished on this window's
  // thread instead.
  job_->Start([this] { QMetaObject::invokeMethod(this, &ContentWizard::SearchFinished, Qt::QueuedConnection); });
  progress_timer_->start();
}

void ContentWizard::CancelSearch() {
  if (job_) job_->Cancel();
}

void ContentWizard::ShowSearchProgress() {
  if (!job_) return;
  search_progress_->Show(job_->Progress());
}

void ContentWizard::SearchFinished() {
  if (!job_) return;
  // Waiting for the worker to end comes before reading Cancelled and destroying the job.
  job_->Wait();
  const bool cancelled = job_->Cancelled();
  job_.reset();
  progress_timer_->stop();
  back_->setEnabled(true);
  next_->setEnabled(true);
  // A cancelled search goes back to the content choice; a finished one shows its counts.
  if (cancelled) {
    ShowPage(WizardPage::SelectContent);
  } else {
    ShowResults();
  }
  emit SearchEnded();
}

void ContentWizard::ShowResults() {
  // Each name is both a language key and the object name of its count label, so one string finds
  // both the caption and the label.
  const std::pair<const char*, const std::vector<std::string>*> counts[] = {
      {"en_libs_found", &finder_.Libraries},     {"en_albums_found", &finder_.Albums},
      {"en_music_found", &finder_.MusicLibraries}, {"en_websites_found", &finder_.WebSites},
      {"en_webpages_found", &finder_.WebPages}};
  for (const auto& [name, list] : counts)
    CountLabel(name)->setText(Q(CountText(list->size(), S(Text(name)))));
  ShowPage(WizardPage::SearchResults);
}

// Network check and tour ----------------------------------------------------

void ContentWizard::NetworkCheck() {
  NetworkCheckInput in{S(NetworkField("sname")->text()), S(NetworkField("sdomain")->text()),
                       S(NetworkField("sport")->text()), api_};
  const NetworkCheckResult result = RunNetworkCheck(in, setup_.fetch, setup_.resolve, language_);
  // The result fields are filled even when an error came back, and then the page stays as it is.
  NetworkField("sdns")->setText(Q(result.dns));
  NetworkField("sgetip")->setText(Q(result.getip));
  NetworkField("sremote")->setText(Q(result.remote));
  NetworkField("sremotetest")->setText(Q(result.remote_test));
  NetworkField("slocal")->setText(Q(result.local));
  if (!result.error.empty()) {
    Message(Q("The name service could not be asked: " + result.error));
    return;
  }
  ShowPage(WizardPage::NetworkCheck);
  // The text for each verdict key becomes one line of stest_.
  for (const std::string& key : result.verdict_keys) stest_->appendPlainText(QuietText(key));
}

void ContentWizard::Tour() {
  // The wizard stays hidden for the whole tour; each ShowNote blocks until the note is closed, and
  // the tour ends on the site's start address.
  hide();
  for (const TourStop& stop : TourStops()) {
    preview().Navigate(Q(LocalAddress(local_port_, stop.path)), false);
    preview().ShowOnTop();
    ShowNote(QuietText(stop.text_key));
  }
  preview().Navigate(Q(LocalAddress(local_port_)), false);
  preview().ShowOnTop();
  show();
}

// Questions and errors ------------------------------------------------------

std::optional<ChosenFolder> ContentWizard::ChooseFolder() {
  // A test hook replaces the dialog; otherwise one FolderChooser is made with its texts set once
  // and reused on later calls.
  if (setup_.ask.choose_folder) return setup_.ask.choose_folder();
  if (!chooser_) {
    chooser_ = std::make_unique<FolderChooser>(this);
    chooser_->SetTexts(Text("en_selfolder"), Text("en_OK"), Text("en_Cancel"), Text("en_NewFolder"));
  }
  // Anything other than acceptance counts as cancelling.
  if (chooser_->exec() != QDialog::Accepted) return std::nullopt;
  return ChosenFolder{chooser_->SelectedPath(), chooser_->SelectedDisplayName()};
}

std::optional<int> ContentWizard::ChooseAccess(const QString& caption, const QString& name,
                                               const QString& location) {
  if (setup_.ask.choose_access) return setup_.ask.choose_access(caption, name, location);
  if (!access_) {
    // The dialog gets this window as parent only if it is visible when the dialog is first made;
    // that parent stays for every later call.
    access_ = std::make_unique<AccessDialog>(isVisible() ? this : nullptr);
    access_->SetAccessText(Text("en_access"));
    access_->SetButtonTexts(Text("en_OK"), Text("en_Cancel"));
  }
  access_->setWindowTitle(caption);
  access_->SetFolderName(name);
  access_->SetFolderLocation(location);
  if (access_->exec() != QDialog::Accepted) return std::nullopt;
  return access_->Choice();
}

void ContentWizard::Message(const QString& text) {
  if (setup_.ask.message) return setup_.ask.message(text);
  // Without a visible window the box has no parent, as in a -p run where the wizard is not shown.
  QMessageBox::warning(isVisible() ? this : nullptr, windowTitle(), text);
}

void ContentWizard::ErrorReport(const std::string& text) {
  // The error is logged before the message, so it is recorded even while the box is still open.
  InstallLog(setup_.program_folder).Write("error " + text);
  Message(Q(ErrorReportText(text)));
}

}  // namespace qh::setup
