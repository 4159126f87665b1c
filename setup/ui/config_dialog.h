// The basic configuration dialog: language, first user, network test, host
// name, then the save. The work is done by the classes of setup/core; this
// window only shows their results and moves between its pages.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/records/records.h"
#include "setup/core/name_service_requests.h"
#include "setup/core/name_check.h"
#include "setup/core/network_test.h"
#include "setup/core/page_flow.h"
#include "setup/core/server_registration.h"
#include "setup/core/zone.h"
#include "setup/ui/background_work.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QGroupBox;

namespace qh::setup {

class Prompter;

// What the dialog works with; tests give stand-ins for the network and the boxes.
struct ConfigDialogSetup {
  std::string program_folder;          // ends with '/'
  std::vector<std::string> args;       // the command line without the program
  ServerRegistration* server = nullptr;
  Fetcher fetch;
  NetworkPorts ports;
  bool server_gets_privilege = false;  // the server runs as a systemd service
  std::string proxy;                   // HTTPProxy, for the version text
  Prompter* prompter = nullptr;
};

class ConfigDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConfigDialog(ConfigDialogSetup setup, QWidget* parent = nullptr);
  ~ConfigDialog() override;

  Page CurrentPage() const;
  const std::string& local_port() const { return local_port_; }
  const std::string& external_port() const { return external_port_; }
  const std::string& uid() const { return uid_; }
  // True while the network test, the name check, the save or the removal of
  // the name runs (on a thread of its own).
  bool busy() const;

 public slots:
  void Next();
  void Back();
  void Exit();
  void CheckName();
  void UninstallDns();

 signals:
  // The settings were saved: the content wizard takes over.
  void Saved();

 protected:
  void showEvent(QShowEvent* event) override;
  // The network help link: opens on a click, red while the mouse is over it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildLanguagePage();
  QWidget* BuildFirstUserPage();
  QWidget* BuildWhyOnlinePage();
  QWidget* BuildNetworkPage();
  QWidget* BuildNamePage();
  QWidget* BuildDonePage();
  QWidget* BuildNetErrorPage();
  QWidget* BuildRemoveDnsPage();
  void FirstShow();
  void LoadLanguage();
  void ApplyCaptions();
  void ShowPage(Page page);
  void CheckFirstUser();
  void RunNetworkTest();
  void ShowNetworkOutcome(const NetworkOutcome& out);
  void ShowNameVerdict(const std::string& name, const NameCheckResult& result);
  void SaveAndStart();
  // Runs work with the progress window; Back and Next wait for it.
  void RunInBackground(const QString& label, std::function<BackgroundWork::Apply()> work);
  void ErrorReport(const std::string& text);
  QString Text(const std::string& key) const;
  std::string ChosenLocation() const;
  RecordTable ReadSystem() const;

  ConfigDialogSetup setup_;
  bool shown_ = false;
  std::string step_ = "Create";
  std::string uid_;
  std::string local_port_ = "80";
  std::string external_port_;
  std::string build_record_;
  std::string delete_query_;
  Zone zone_;
  RecordTable language_;

  QStackedWidget* pages_ = nullptr;
  QComboBox* lang_ = nullptr;
  QLineEdit* funame_ = nullptr;
  QLineEdit* fupass_ = nullptr;
  QLineEdit* temail_ = nullptr;
  QComboBox* conntype_ = nullptr;
  QGroupBox* conftype_box_ = nullptr;
  QButtonGroup* conftype_ = nullptr;
  QLineEdit* sname_ = nullptr;
  QComboBox* slocation_ = nullptr;
  QPlainTextEdit* netadvice_ = nullptr;
  QLabel* netsupport_ = nullptr;
  QLabel* dnsdelete_ = nullptr;
  QLabel* progress_ = nullptr;
  QLabel* please_wait_ = nullptr;
  BackgroundWork* work_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* exit_ = nullptr;
  // Labels whose captions are the language texts of their object names.
  std::vector<QLabel*> captioned_;
  std::vector<QPushButton*> select_buttons_;
};

}  // namespace qh::setup
