/*
 * Drives the basic-configuration dialog: eight pages in one stacked widget, stepped through by
 * Next and Back. The pages are found by casting the Page enum to the widget's index. Each label in
 * captioned_ gets its text from the language table under its object name. LoadLanguage rereads the
 * table and reapplies those texts after the first show, whenever the language or the location
 * changes. Slow steps (the network test, the name check, the save and removing the name) go
 * through RunInBackground. It copies what the worker needs, and the worker returns a closure that
 * updates the pages on the UI thread. FirstShow runs once; with -u only the remove-name page is
 * shown.
 */
#include "setup/ui/config_dialog.h"

#include <QApplication>
#include <QPointer>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/records/record_file.h"
#include "setup/core/configuration_save.h"
#include "setup/core/dialog_text.h"
#include "setup/core/first_user.h"
#include "setup/core/install_log.h"
#include "setup/core/name_check.h"
#include "setup/ui/background_work.h"
#include "setup/ui/prompter.h"

namespace qh::setup {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Splits a comma list into trimmed items: "a, b,c" gives "a", "b", "c". An empty text gives one
// empty item, since split keeps empty parts.
QStringList CommaList(const QString& text) {
  QStringList items;
  for (const QString& item : text.split(',')) items << item.trimmed();
  return items;
}

// "%s" markers filled in order, as the language texts write them.
QString FormatText(QString text, const QStringList& values) {
  // Each value replaces the first "%s" left in the text. Values beyond the markers are dropped,
  // and markers beyond the values stay: "%s is taken in %s" with {"shop", "eu"} gives "shop is
  // taken in eu".
  for (const QString& value : values) {
    const int at = text.indexOf("%s");
    if (at < 0) break;
    text.replace(at, 2, value);
  }
  return text;
}

}  // namespace

ConfigDialog::ConfigDialog(ConfigDialogSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)) {
  // step_ names the stage reached; the error reports of showEvent and main's handlers begin with
  // it, and each handler below sets it first.
  step_ = "Create";
  setObjectName("Tconfsetup");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // Boxes without this window as parent would open behind it.
  if (setup_.prompter) setup_.prompter->SetParent(this);
  // One uid for the dialog's life, passed to the network test and the save.
  uid_ = MakeUid();
  // The network test's outcome replaces this port, and the external one, before the save reads
  // them.
  local_port_ = setup_.ports.usual;

  pages_ = new QStackedWidget(this);
  // This order must match the Page enum, since CurrentPage and ShowPage cast between a page and
  // its index.
  for (QWidget* page : {BuildLanguagePage(), BuildFirstUserPage(), BuildWhyOnlinePage(),
                        BuildNetworkPage(), BuildNamePage(), BuildDonePage(), BuildNetErrorPage(),
                        BuildRemoveDnsPage()})
    pages_->addWidget(page);

  progress_ = new QLabel(this);
  progress_->setObjectName("en_progress");
  progress_->setWordWrap(true);
  // The pages say "Press Next": the buttons carry their words beside the arrows.
  back_ = new QPushButton(QString::fromUtf8("\u25C0 Back"), this);
  back_->setObjectName("en_back1");
  next_ = new QPushButton(QString::fromUtf8("Next \u25B6"), this);
  next_->setObjectName("en_next");
  next_->setDefault(true);
  exit_ = new QPushButton(QString::fromUtf8("\u2715 Exit"), this);
  exit_->setObjectName("exitbtn");
  connect(back_, &QPushButton::clicked, this, &ConfigDialog::Back);
  connect(next_, &QPushButton::clicked, this, &ConfigDialog::Next);
  connect(exit_, &QPushButton::clicked, this, &ConfigDialog::Exit);

  auto* panel = new QHBoxLayout;
  panel->addWidget(progress_, 1);
  panel->addWidget(back_);
  panel->addWidget(next_);
  panel->addSpacing(16);
  panel->addWidget(exit_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(panel);
  resize(600, 440);
  // The work's progress window is window-modal to this dialog, its owner.
  work_ = new BackgroundWork(this);
}

ConfigDialog::~ConfigDialog() = default;

bool ConfigDialog::busy() const { return work_->busy(); }

void ConfigDialog::RunInBackground(const QString& label, std::function<BackgroundWork::Apply()> work) {
  // The after step runs whether the work ended or was cancelled. It gives back Back and Next and
  // hides the please-wait label, which only the save shows.
  const bool started = work_->Start(label, std::move(work), [this] {
    please_wait_->hide();
    back_->setEnabled(true);
    next_->setEnabled(true);
  });
  // Start refuses while earlier work still runs, even cancelled work; then nothing starts and the
  // buttons are left as they are.
  if (!started) {
    progress_->setText("The step before is still finishing: please try again in a moment.");
    return;
  }
  back_->setEnabled(false);
  next_->setEnabled(false);
}

// Looks the key up in the language table loaded last; before any load it reads the empty table.
QString ConfigDialog::Text(const std::string& key) const { return Q(Caption(language_, key)); }

QWidget* ConfigDialog::BuildLanguagePage() {
  auto* page = new QWidget;
  page->setObjectName("Chooselanguage");
  auto* title = new QLabel;
  title->setObjectName("en_chooselang");
  lang_ = new QComboBox;
  lang_->setObjectName("lang");
  auto* select = new QPushButton;
  select->setObjectName("en_select1");
  // Both select buttons get the en_select text in ApplyCaptions.
  select_buttons_.push_back(select);
  connect(select, &QPushButton::clicked, this, &ConfigDialog::Next);
  // shown_ keeps a change of item before the first show from loading a language.
  connect(lang_, &QComboBox::currentIndexChanged, this, [this] {
    if (shown_) LoadLanguage();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(lang_, 1);
  row->addWidget(select);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(title);
  layout->addLayout(row);
  layout->addStretch(1);
  // The label's text comes from the language table, keyed by its object name "en_chooselang".
  captioned_.push_back(title);
  return page;
}

QWidget* ConfigDialog::BuildFirstUserPage() {
  auto* page = new QWidget;
  page->setObjectName("FirstUser");
  auto* desc = new QLabel;
  desc->setObjectName("en_firstuserdesc");
  funame_ = new QLineEdit;
  funame_->setObjectName("funame");
  fupass_ = new QLineEdit;
  fupass_->setObjectName("fupass");
  fupass_->setEchoMode(QLineEdit::Password);
  temail_ = new QLineEdit;
  temail_->setObjectName("temail");
  auto* form = new QFormLayout;
  auto* user = new QLabel;
  user->setObjectName("en_username");
  auto* pass = new QLabel;
  pass->setObjectName("en_password");
  auto* mail = new QLabel;
  mail->setObjectName("en_email");
  form->addRow(user, funame_);
  form->addRow(pass, fupass_);
  form->addRow(mail, temail_);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(desc);
  layout->addLayout(form);
  layout->addStretch(1);
  for (QLabel* l : {desc, user, pass, mail}) captioned_.push_back(l);
  return page;
}

QWidget* ConfigDialog::BuildWhyOnlinePage() {
  auto* page = new QWidget;
  page->setObjectName("WhyOnline");
  auto* why = new QLabel;
  why->setObjectName("en_whyonline");
  auto* next = new QLabel;
  next->setObjectName("en_nextContinue");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(why);
  layout->addStretch(1);
  layout->addWidget(next);
  captioned_.push_back(why);
  captioned_.push_back(next);
  return page;
}

QWidget* ConfigDialog::BuildNetworkPage() {
  auto* page = new QWidget;
  page->setObjectName("configurelocal");
  auto* conn_label = new QLabel;
  conn_label->setObjectName("en_selectConnectiontype");
  conntype_ = new QComboBox;
  conntype_->setObjectName("conntype");
  auto* conf_label = new QLabel;
  conf_label->setObjectName("en_selectConfigureType");
  conftype_box_ = new QGroupBox;
  conftype_box_->setObjectName("conftype");
  // The box's layout is filled in ApplyCaptions, with one radio button for each configuration
  // type.
  new QVBoxLayout(conftype_box_);
  // Button ids are the items' positions in the conftype list; RunNetworkTest passes the checked id
  // on, -1 when none is checked.
  conftype_ = new QButtonGroup(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(conn_label);
  layout->addWidget(conntype_);
  layout->addSpacing(12);
  layout->addWidget(conf_label);
  layout->addWidget(conftype_box_);
  layout->addStretch(1);
  captioned_.push_back(conn_label);
  captioned_.push_back(conf_label);
  return page;
}

QWidget* ConfigDialog::BuildNamePage() {
  auto* page = new QWidget;
  page->setObjectName("ChooseName");
  auto* title = new QLabel;
  title->setObjectName("en_ChooseName");
  QFont heading = title->font();
  heading.setBold(true);
  title->setFont(heading);
  auto* desc = new QLabel;
  desc->setObjectName("en_namedesc");
  sname_ = new QLineEdit;
  sname_->setObjectName("sname");
  slocation_ = new QComboBox;
  slocation_->setObjectName("slocation");
  auto* select = new QPushButton;
  select->setObjectName("en_select2");
  select_buttons_.push_back(select);
  // This button checks the name, as Next does on this page.
  connect(select, &QPushButton::clicked, this, &ConfigDialog::CheckName);
  connect(slocation_, &QComboBox::currentIndexChanged, this, [this] {
    // Captions are reloaded only after the first show and once a language is chosen.
    if (shown_ && lang_->currentIndex() >= 0) LoadLanguage();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(sname_, 2);
  row->addWidget(new QLabel("."));
  row->addWidget(slocation_, 2);
  row->addWidget(select);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(title);
  layout->addWidget(desc);
  layout->addLayout(row);
  layout->addStretch(1);
  captioned_.push_back(title);
  captioned_.push_back(desc);
  return page;
}

QWidget* ConfigDialog::BuildDonePage() {
  auto* page = new QWidget;
  page->setObjectName("Done");
  auto* desc = new QLabel;
  desc->setObjectName("en_donedesc");
  auto* wait = new QLabel("Please Wait, this may take a while...");
  wait->setObjectName("en_pleasewait");
  wait->hide();  // shown only while the configuration is saved
  // Kept so SaveAndStart can show it, and so the background work's after step can hide it.
  please_wait_ = wait;
  wait->setAlignment(Qt::AlignCenter);
  QFont big = wait->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  wait->setFont(big);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(desc);
  layout->addStretch(1);
  layout->addWidget(wait);
  layout->addStretch(1);
  captioned_.push_back(desc);
  captioned_.push_back(wait);
  return page;
}

QWidget* ConfigDialog::BuildNetErrorPage() {
  auto* page = new QWidget;
  page->setObjectName("neterror");
  netadvice_ = new QPlainTextEdit;
  netadvice_->setObjectName("netadvice");
  netadvice_->setReadOnly(true);
  netsupport_ = new QLabel;
  netsupport_->setObjectName("netsupport");
  netsupport_->setTextFormat(Qt::PlainText);
  netsupport_->setCursor(Qt::PointingHandCursor);
  netsupport_->setStyleSheet("color: black; text-decoration: underline");
  // The event filter turns this label into a link. It goes red under the pointer, and a click
  // opens its text as an address.
  netsupport_->installEventFilter(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(netadvice_, 1);
  layout->addWidget(netsupport_);
  return page;
}

QWidget* ConfigDialog::BuildRemoveDnsPage() {
  auto* page = new QWidget;
  page->setObjectName("removedns");
  dnsdelete_ = new QLabel;
  dnsdelete_->setObjectName("dnsdelete");
  dnsdelete_->setWordWrap(true);
  auto* button = new QPushButton("Uninstall DNS");
  button->setObjectName("UninstallDNS");
  connect(button, &QPushButton::clicked, this, &ConfigDialog::UninstallDns);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(dnsdelete_);
  layout->addWidget(button, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return page;
}

Page ConfigDialog::CurrentPage() const { return static_cast<Page>(pages_->currentIndex()); }

void ConfigDialog::ShowPage(Page page) { pages_->setCurrentIndex(static_cast<int>(page)); }

void ConfigDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FirstShow runs on the first show only. A failure in it is reported with the step reached:
  // "Create :<what>" before a language loads, and "loadlang :<what>" during the load.
  if (shown_) return;
  shown_ = true;
  try {
    FirstShow();
  } catch (const std::exception& error) {
    ErrorReport(step_ + " :" + error.what());
  }
}

void ConfigDialog::FirstShow() {
  // The build record gives the title, the version text, the help address and the error-report
  // address used by later steps.
  build_record_ = ReadBuildRecord(setup_.program_folder);
  setWindowTitle(Q(GetField(build_record_, "description") + " (" + GetField(build_record_, "id") + ")"));
  RecordTable system;
  LoadRecordList(setup_.program_folder + "settings/system.db.txt", system);
  // With -u as the first argument, only the remove-name page shows, without Back, Next or Exit.
  // The delete query is built from the server record's name and UID and the first zone's region.
  if (!setup_.args.empty() && setup_.args[0] == "-u") {
    const std::string server = FindRecord(system, "const", "serverconf");
    const std::string name = GetField(server, "name");
    const std::string region = FirstZone(system).region;
    zone_ = FirstZone(system);
    delete_query_ = DeleteQuery(name, region, GetField(server, "UID"));
    dnsdelete_->setText(Q("Uninstalling DNS settings..." + name + "." + region));
    for (QWidget* w : {static_cast<QWidget*>(exit_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(back_)})
      w->hide();
    ShowPage(Page::RemoveDns);
    return;
  }
  const std::vector<std::string> names = LanguageNames(setup_.program_folder);
  {
    // shown_ is already true here, so without the blocker the first addItem would change the index
    // and call LoadLanguage early.
    const QSignalBlocker quiet(lang_);
    for (const std::string& name : names) lang_->addItem(Q(name));
    // findText gives -1 when no "english" is listed, leaving no language chosen.
    lang_->setCurrentIndex(lang_->findText("english"));
  }
  zone_ = FirstZone(system);
  {
    const QSignalBlocker quiet(slocation_);
    for (const std::string& location : ZoneLocations(system)) slocation_->addItem(Q(location));
    // The first location, or none when the system file lists none.
    slocation_->setCurrentIndex(slocation_->count() > 0 ? 0 : -1);
  }
  LoadLanguage();
  // With one language there is nothing to choose, so the language page is skipped.
  ShowPage(names.size() == 1 ? Page::FirstUser : Page::ChooseLanguage);
}

void ConfigDialog::LoadLanguage() {
  step_ = "loadlang";
  setWindowTitle(Q(GetField(build_record_, "description") + " (" + GetField(build_record_, "id") + ")"));
  // Fills language_ from the file of the language chosen in the list; every caption afterwards
  // reads this table.
  LoadLanguageFile(setup_.program_folder, S(lang_->currentText()), language_);
  ApplyCaptions();
}

void ConfigDialog::ApplyCaptions() {
  for (QLabel* label : captioned_) {
    label->setText(Text(S(label->objectName())));
    label->setWordWrap(true);
  }
  progress_->setText(Text("en_progress"));
  for (QPushButton* b : select_buttons_) b->setText(Text("en_select"));
  back_->setToolTip(Text("en_back"));
  next_->setToolTip(Text("en_next"));

  // The connection list is rebuilt in the new language and keeps its position if the new list is
  // long enough. With item 2 chosen and a new list of two items, nothing is chosen.
  const int conn = conntype_->currentIndex();
  conntype_->clear();
  conntype_->addItems(CommaList(Text("conntype")));
  conntype_->setCurrentIndex(conn < conntype_->count() ? conn : -1);

  // The radio buttons are made anew. The checked id carries over by position; when it has no
  // button now, or was -1, none is checked.
  const int conf = conftype_->checkedId();
  for (QAbstractButton* b : conftype_->buttons()) {
    conftype_->removeButton(b);
    delete b;
  }
  int id = 0;
  for (const QString& item : CommaList(Text("conftype"))) {
    auto* radio = new QRadioButton(item, conftype_box_);
    conftype_->addButton(radio, id++);
    conftype_box_->layout()->addWidget(radio);
  }
  if (QAbstractButton* b = conftype_->button(conf)) b->setChecked(true);
}

std::string ConfigDialog::ChosenLocation() const { return S(slocation_->currentText()); }

void ConfigDialog::Next() {
  switch (CurrentPage()) {
    case Page::ChooseLanguage: ShowPage(Page::FirstUser); break;
    case Page::FirstUser: CheckFirstUser(); break;
    case Page::WhyOnline:
      // Leaving the explanation page, the first configuration type and the first connection type
      // are chosen if none is, so the network page opens with a choice made.
      if (conftype_->checkedId() < 0 && conftype_->button(0)) conftype_->button(0)->setChecked(true);
      if (conntype_->currentIndex() < 0 && conntype_->count() > 0) conntype_->setCurrentIndex(0);
      ShowPage(Page::ConfigureLocal);
      break;
    // The test runs in the background, and its outcome picks the next page.
    case Page::ConfigureLocal: RunNetworkTest(); break;
    case Page::ChooseName: CheckName(); break;
    case Page::Done: SaveAndStart(); break;
    case Page::NetError: ShowPage(Page::ChooseName); break;
    case Page::RemoveDns: break;
  }
}

void ConfigDialog::Back() {
  if (CurrentPage() == Page::RemoveDns) return;
  ShowPage(PageBefore(CurrentPage()));
}

void ConfigDialog::Exit() {
  if (!setup_.prompter->Confirm(Text("en_noclosefr"))) close();
}

void ConfigDialog::CheckFirstUser() {
  step_ = "createclick";
  // FirstUserProblem gives a language key, empty when the three entries pass. Its text is shown
  // and the page stays.
  const std::string problem = FirstUserProblem({S(funame_->text()), S(fupass_->text()), S(temail_->text())});
  if (!problem.empty()) {
    setup_.prompter->Inform(Text(problem));
    return;
  }
  ShowPage(Page::WhyOnline);
}

void ConfigDialog::RunNetworkTest() {
  step_ = "configurenet";
  netadvice_->clear();
  netsupport_->clear();
  const NetworkChoice choice{conftype_->checkedId(), conntype_->currentIndex()};
  // Only for the configuration type with id 2 is the en_UsingAltPort text shown before the test.
  if (choice.conftype == 2) setup_.prompter->Inform(Q(QuietText(language_, "en_UsingAltPort")));
  // The test runs on another thread: it gets copies of all it reads.
  auto test = std::make_shared<NetworkTest>(setup_.ports, setup_.fetch, setup_.server_gets_privilege);
  // The zone is read afresh from the system file for the location now chosen.
  const Zone zone = ZoneAt(ReadSystem(), ChosenLocation());
  const std::string version = VersionText(build_record_, setup_.proxy);
  const std::string help = GetField(build_record_, "nethelp");
  RunInBackground("Testing the connection from the Internet...",
                  [this, test, choice, zone, version, uid = uid_, language = language_,
                   help]() -> BackgroundWork::Apply {
                    try {
                      // The outcome becomes a closure. ShowNetworkOutcome or ErrorReport then runs
                      // on the UI thread, and neither runs if the test was cancelled.
                      const NetworkOutcome out = test->Run(choice, zone, version, uid, language, help);
                      return [this, out] { ShowNetworkOutcome(out); };
                    } catch (const std::exception& error) {
                      return [this, what = std::string(error.what())] {
                        ErrorReport("configurenet :" + what);
                      };
                    }
                  });
}

void ConfigDialog::ShowNetworkOutcome(const NetworkOutcome& out) {
  local_port_ = out.local_port;
  external_port_ = out.external_port;
  // The outcome chooses between the name page and the done page, but the error page overrides
  // both.
  Page page = out.skip_name_page ? Page::Done : Page::ChooseName;
  for (const std::string& line : out.advice) netadvice_->appendPlainText(Q(line));
  netsupport_->setText(Q(out.support_address));
  // An empty not_tested clears the progress line.
  progress_->setText(out.not_tested.empty()
                         ? QString()
                         : "The connection from the Internet was not tested: " +
                               Q(out.not_tested) + ".");
  if (out.show_error_page) page = Page::NetError;
  ShowPage(page);
}

RecordTable ConfigDialog::ReadSystem() const {
  // Read on each call, so each step sees the file as it is at that moment.
  RecordTable system;
  LoadRecordList(setup_.program_folder + "settings/system.db.txt", system);
  return system;
}

void ConfigDialog::CheckName() {
  step_ = "select2click";
  try {
    // zone_ is set before the check, so the taken message names the region that was checked.
    zone_ = ZoneAt(ReadSystem(), ChosenLocation());
    const std::string name = S(sname_->text());
    // Without a name service there is nothing to register: the server is
    // then reached by its address, and an empty name goes on.
    if (name.empty() && zone_.redirect.empty()) {
      ShowPage(Page::Done);
      return;
    }
    // HostNameProblem gives a language key, empty when the name's form passes. Only then is the
    // name service asked.
    const std::string problem = HostNameProblem(name);
    if (!problem.empty()) {
      setup_.prompter->Inform(Text(problem));
      return;
    }
    RunInBackground(Text("en_checking_name"),
                    [this, zone = zone_, name, fetch = setup_.fetch]() -> BackgroundWork::Apply {
                      try {
                        const NameCheckResult result = CheckHostName(zone, name, fetch);
                        return [this, name, result] { ShowNameVerdict(name, result); };
                      } catch (const std::exception& error) {
                        return [this, what = std::string(error.what())] {
                          ErrorReport("SEL2 :" + what);
                        };
                      }
                    });
  } catch (const std::exception& error) {
    // Catches failures in reading the zone or checking the form, which happen before any work
    // starts.
    ErrorReport(std::string("SEL2 :") + error.what());
  }
}

void ConfigDialog::ShowNameVerdict(const std::string& name, const NameCheckResult& result) {
  // Cleared first, so Unreachable and Invalid leave the line empty.
  progress_->clear();
  const QString full = Q(result.full_name);
  switch (result.verdict) {
    case NameVerdict::Free: {
      progress_->setText(Text("en_Name_Available") + " : " + full);
      const QString access = Text("en_access_your_site") + " " + full;
      setup_.prompter->Inform(access);
      // The title keeps the access text until LoadLanguage sets it again.
      setWindowTitle(access);
      ShowPage(Page::Done);
      break;
    }
    case NameVerdict::Taken:
      progress_->setText(Text("en_Name_taken") + " : " + full);
      // The page stays; the two markers take the name and the checked region.
      setup_.prompter->Inform(FormatText(Text("en_Name_already_taken"), {Q(name), Q(zone_.region)}));
      break;
    case NameVerdict::Unreachable:
      setup_.prompter->Inform(Text("en_no_nameinternet") + " [" + Q(result.error) + "]");
      break;
    // Nothing is shown, and the page stays.
    case NameVerdict::Invalid: break;
  }
}

void ConfigDialog::SaveAndStart() {
  step_ = "ConfigureClick";
  ConfigurationInput input;
  input.user = {S(funame_->text()), S(fupass_->text()), S(temail_->text())};
  input.language = S(lang_->currentText());
  input.host_name = S(sname_->text());
  input.uid = uid_;
  input.local_port = local_port_;
  input.external_port = external_port_;
  input.zone = ZoneAt(ReadSystem(), ChosenLocation());
  // If the chosen location gives a zone with no record, the zone from the last name check or the
  // first show is used instead.
  if (input.zone.record.empty()) input.zone = zone_;
  input.build_record = build_record_;
  input.version = VersionText(build_record_, setup_.proxy);
  // The save's progress texts and notices come from its thread; they are
  // shown by this window's thread, and a notice waits for its OK.
  QPointer<ConfigDialog> self(this);
  // Queued and not blocking: the worker goes on at once, and a text that arrives after the dialog
  // is gone is dropped by the guard.
  auto progress = [self](const std::string& key) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, key] {
          if (self) self->progress_->setText(self->Text(key));
        },
        Qt::QueuedConnection);
  };
  Prompter* prompter = setup_.prompter;
  // Blocks the worker until the box is closed, through OnUiThread's blocking call.
  auto notice = [prompter](const std::string& text) {
    BackgroundWork::OnUiThread([prompter, text] { prompter->Inform(Q(text)); });
  };
  please_wait_->show();
  RunInBackground(please_wait_->text(),
                  [this, input, progress, notice, folder = setup_.program_folder,
                   server = setup_.server, fetch = setup_.fetch]() -> BackgroundWork::Apply {
                    // Made inside the worker, so its step() can still be read by the failure
                    // report.
                    ConfigurationSave save(folder, *server, fetch, progress, notice);
                    try {
                      save.Run(input);
                      return [this] {
                        // On success the dialog hides, and Saved makes main show the content
                        // wizard.
                        hide();
                        emit Saved();
                      };
                    } catch (const SiteChangeRefused& refused) {
                      return [this, text = std::string(refused.what())] {
                        setup_.prompter->Warn("Quillhaven: the configuration was not saved", Q(text));
                      };
                    } catch (const std::exception& error) {
                      // The report names the save's step: "CONF : [<step>]<what>".
                      return [this, report = "CONF : [" + save.step() + "]" + error.what()] {
                        ErrorReport(report);
                      };
                    }
                  });
}

void ConfigDialog::UninstallDns() {
  step_ = "UninstallDNS";
  // Without a registered name there is nothing to remove.
  if (zone_.redirect.empty() || delete_query_.starts_with("host=&")) {
    close();
    return;
  }
  RunInBackground("Removing the name...",
                  [this, address = DeleteNameAddress(zone_, delete_query_),
                   fetch = setup_.fetch]() -> BackgroundWork::Apply {
                    // The fetch's answer is not read; the dialog closes once the call returns.
                    fetch(address);
                    return [this] { close(); };
                  });
}

void ConfigDialog::ErrorReport(const std::string& text) {
  const std::string helper = VersionText(build_record_, setup_.proxy);
  const std::string address = ErrorReportAddress(build_record_, text, helper);
  // With nowhere to send it, the report is shown and kept in the log.
  if (address.empty()) {
    // The log gets the text with "error " before it.
    InstallLog(setup_.program_folder).Write("error " + text);
    setup_.prompter->Warn("Installation Error", Q(ErrorReportText(text)));
    return;
  }
  // With an address, the report is shown and the address opens only when the user confirms.
  if (setup_.prompter->Confirm(Q(ErrorReportText(text)))) setup_.prompter->OpenAddress(Q(address));
}

bool ConfigDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == netsupport_) {
    if (event->type() == QEvent::Enter)
      netsupport_->setStyleSheet("color: red; text-decoration: underline");
    if (event->type() == QEvent::Leave)
      netsupport_->setStyleSheet("color: black; text-decoration: underline");
    // A click on the label does nothing while it is empty.
    if (event->type() == QEvent::MouseButtonRelease && !netsupport_->text().isEmpty())
      setup_.prompter->OpenAddress(netsupport_->text());
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qh::setup
