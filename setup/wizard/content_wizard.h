// The content wizard's window ("Config Quillhaven"): the owner chooses the
// style, the welcome texts, the published folders and the home page, checks
// the network and takes the tour. The rules live in plain code beside it
// (wizard_pages, virtual_folders, wizard_choices, network_check,
// publish_target); this window shows pages and passes the owner's choices on.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/records/records.h"
#include "setup/content/auto_publish.h"
#include "setup/core/name_service_requests.h"
#include "setup/wizard/network_check.h"
#include "setup/wizard/preview.h"
#include "setup/wizard/virtual_folders.h"
#include "setup/wizard/wizard_pages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace qh {
class AccessDialog;
class ContentScanJob;
class FolderChooser;
class SearchProgressView;
}  // namespace qh

namespace qh::setup {

class PreviewNote;

// A folder picked in the folder chooser.
struct ChosenFolder {
  QString path;
  QString display_name;
};

// The modal questions of the wizard. Each one left empty is asked with the
// real window (folder chooser, access dialog, preview note, message box);
// tests answer them directly.
struct WizardQuestions {
  std::function<std::optional<ChosenFolder>()> choose_folder;
  // caption, folder name, folder location -> the access level, or nothing on Cancel.
  std::function<std::optional<int>(const QString&, const QString&, const QString&)> choose_access;
  // Shows the preview note with this text until the owner clicks its image.
  std::function<void(const QString&)> note;
  std::function<void(const QString&)> message;
};

struct ContentWizardSetup {
  std::string program_folder;     // ends with '/'
  std::vector<std::string> args;  // the command line without the program
  std::unique_ptr<Preview> preview;  // MakePreview() when empty
  Fetcher fetch;                  // the network check's requests
  Resolver resolve;               // the network check's name lookups
  WizardQuestions ask;
  // The folders the search scans as disks; every local file system when empty.
  std::optional<std::vector<std::string>> scan_roots;
  // The places the search stays out of; this machine's system places when empty.
  std::optional<SystemPlaces> places;
  // Sends the reload request (port, target); SendReloadRequest when empty.
  std::function<bool(const std::string&, const std::string&)> reload;
  // How long UpdateAlbum waits before it shows the published folder.
  int preview_delay_ms = 500;
  // Starts a program of the program folder (qhlink at the end of an installation).
  std::function<void(const std::vector<std::string>& argv)> start_program;
};

class ContentWizard : public QWidget {
  Q_OBJECT

 public:
  explicit ContentWizard(ContentWizardSetup setup, QWidget* parent = nullptr);
  ~ContentWizard() override;

  WizardPage CurrentPage() const;
  const std::string& local_port() const { return local_port_; }
  Preview& preview() { return *setup_.preview; }

  // What the window does at its first show (also run by the -p flow, which
  // shows no wizard): styles, settings, language, port, preview, first page.
  void FirstShow();
  // "-p <path>": asks the access level, publishes, shows the folder.
  void PublishCommandLineFolder();

  // The page controls, for tests and screenshots.
  QComboBox* stylename() const { return stylename_; }
  QLineEdit* welcomemsg() const { return welcomemsg_; }
  QPlainTextEdit* welcomedesc() const { return welcomedesc_; }
  QComboBox* detecttype() const { return detecttype_; }
  QComboBox* website() const { return website_; }
  QCheckBox* bannerbox() const { return quillhavenlink_; }
  QPlainTextEdit* stest() const { return stest_; }
  QLineEdit* NetworkField(const std::string& name) const;
  QLabel* CountLabel(const std::string& name) const;
  QPushButton* back_button() const { return back_; }
  QPushButton* next_button() const { return next_; }
  const TAutoPublish& finder() const { return finder_; }
  bool searching() const { return job_ != nullptr; }

 public slots:
  void Next();
  void Back();
  void Exit();
  void GoMenu();
  void ShowPage(WizardPage page);
  // The pages' actions.
  void SaveStyle();
  void ReloadPreview();
  void SaveWelcomeMessage();
  void SaveWelcomeDescription();
  void Search();
  void CancelSearch();
  void AddByHand(FolderType type);
  void PublishFindings();
  void SaveHomePage();
  void NetworkCheck();
  void Tour();

 signals:
  // The wizard window was closed.
  void Closed();
  // A search ended and its page is shown (results, or the content page after a cancel).
  void SearchEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Pages (content_wizard_pages.cpp).
  QWidget* BuildMenuPage();
  QWidget* BuildStylePage();
  QWidget* BuildWelcomeMsgPage();
  QWidget* BuildWelcomeDescPage();
  QWidget* BuildSelectContentPage();
  QWidget* BuildAddPhotosPage();
  QWidget* BuildHomePage();
  QWidget* BuildSearchPage();
  QWidget* BuildResultsPage();
  QWidget* BuildNetworkPage();
  QLabel* Captioned(const char* name, bool wrap = true);
  QPushButton* Button(const char* name);
  void LoadWizardLanguage();

  // Behaviour (content_wizard.cpp).
  QString Text(const std::string& key) const;
  QString QuietText(const std::string& key) const;
  bool Installing() const;
  bool UpdateSetting(const std::string& key, const std::string& value);
  void ReloadServer();
  void SendReload(const std::string& target);
  void UpdateAlbum(const VirtualFolder& folder, bool hide_wizard);
  void ShowNote(const QString& text);
  void SearchFinished();
  void ShowSearchProgress();
  void ShowResults();
  void ErrorReport(const std::string& text);
  void Message(const QString& text);
  std::optional<ChosenFolder> ChooseFolder();
  std::optional<int> ChooseAccess(const QString& caption, const QString& name, const QString& location);

  ContentWizardSetup setup_;
  bool shown_ = false;
  FolderType folder_type_ = FolderType::Album;
  std::string local_port_ = "80";
  std::string language_name_ = "english";
  RecordTable language_;
  TAutoPublish finder_;
  std::unique_ptr<ContentScanJob> job_;
  QTimer* progress_timer_ = nullptr;
  std::string api_;  // the name service's address for the network check

  // Windows made once and reused, as each keeps its last state.
  std::unique_ptr<FolderChooser> chooser_;
  std::unique_ptr<AccessDialog> access_;
  std::unique_ptr<PreviewNote> note_;

  QStackedWidget* pages_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* exit_ = nullptr;
  QComboBox* stylename_ = nullptr;
  QLineEdit* welcomemsg_ = nullptr;
  QPlainTextEdit* welcomedesc_ = nullptr;
  QComboBox* detecttype_ = nullptr;
  QComboBox* website_ = nullptr;
  QCheckBox* quillhavenlink_ = nullptr;
  SearchProgressView* search_progress_ = nullptr;
  QPlainTextEdit* stest_ = nullptr;
  std::vector<QLabel*> captioned_;      // labels whose text is the language text of their name
  std::vector<QLabel*> count_labels_;   // the five result counts
  std::vector<QLineEdit*> net_fields_;  // sname ... slocal
  std::vector<QPushButton*> add_buttons_;  // ad_pic, ad_media, ad_folder, ad_music
  std::vector<QLabel*> add_labels_;
  std::vector<QPushButton*> select_buttons_;  // en_select4, en_select5, en_select8, en_select
  std::vector<std::pair<QPushButton*, std::string>> keyed_buttons_;  // other buttons and their keys
  std::vector<QLabel*> menu_labels_;
};

}  // namespace qh::setup
