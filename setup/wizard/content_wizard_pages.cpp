// The content wizard's pages: controls named as the window names them, their
// captions set from the language table.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "setup/core/dialog_text.h"
#include "setup/dialogs/access_dialog.h"
#include "setup/dialogs/folder_chooser.h"
#include "setup/wizard/content_wizard.h"
#include "setup/dialogs/search_progress_view.h"

namespace qh::setup {

namespace {


// A page: a vertical layout that keeps its controls at the top.
QVBoxLayout* PageLayout(QWidget* page, const char* name) {
  // The page takes the given object name, and every page gets the same margins and spacing from
  // here.
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 16, 16, 8);
  layout->setSpacing(10);
  return layout;
}

// The menu's large image buttons.
QToolButton* MenuImage(const char* name, QStyle::StandardPixmap pixmap, QWidget* parent) {
  // The icon comes from the parent's style, so the parent must not be null; the parent also owns
  // the button until a layout takes it.
  auto* image = new QToolButton(parent);
  image->setObjectName(name);
  image->setIcon(parent->style()->standardIcon(pixmap));
  image->setIconSize(QSize(40, 40));
  image->setAutoRaise(true);
  image->setCursor(Qt::PointingHandCursor);
  return image;
}

}  // namespace

// Each label made here is kept in captioned_, and LoadWizardLanguage sets its text to the language
// text keyed by its object name, so the name given must be a language key; wrap is false on the
// network page, which keeps each form caption on one line.
QLabel* ContentWizard::Captioned(const char* name, bool wrap) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setWordWrap(wrap);
  captioned_.push_back(label);
  return label;
}

// The button gets only a name here; its text comes from LoadWizardLanguage through whichever list
// the caller adds it to (select_buttons_, keyed_buttons_ or add_buttons_).
QPushButton* ContentWizard::Button(const char* name) {
  auto* button = new QPushButton;
  button->setObjectName(name);
  return button;
}

QWidget* ContentWizard::BuildMenuPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "ChooseMenu");
  layout->addWidget(Captioned("en_configmenu"));
  auto* grid = new QGridLayout;
  // Each entry pairs an image button's name and icon with the caption key of the label beside it;
  // the rows appear in table order.
  const struct {
    const char* image;
    QStyle::StandardPixmap pixmap;
    const char* label;
  } items[] = {{"Image3", QStyle::SP_DesktopIcon, "en_config_style"},
               {"Image6", QStyle::SP_DirOpenIcon, "en_config_content"},
               {"Image4", QStyle::SP_DriveNetIcon, "en_config_network"},
               {"Image5", QStyle::SP_MediaPlay, "en_tour"}};
  int row = 0;
  for (const auto& item : items) {
    QToolButton* image = MenuImage(item.image, item.pixmap, this);
    QLabel* label = Captioned(item.label);
    // These labels are made by Captioned, so they are also in captioned_ and take their language
    // text from there like every other caption.
    menu_labels_.push_back(label);
    grid->addWidget(image, row, 0);
    grid->addWidget(label, row, 1);
    ++row;
    // The name is copied into a std::string so the == tests below compare text rather than
    // pointers.
    const std::string name = item.image;
    // The click is routed by the captured name, so each of the four names matches exactly one
    // branch: Image3 and Image6 open a page, Image4 and Image5 run an action.
    connect(image, &QToolButton::clicked, this, [this, name] {
      if (name == "Image3") ShowPage(WizardPage::StyleSelect);
      if (name == "Image6") ShowPage(WizardPage::SelectContent);
      if (name == "Image4") NetworkCheck();
      if (name == "Image5") Tour();
    });
  }
  // The label column takes the spare width, and the images keep their icon size.
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  layout->addStretch(1);
  return page;
}

QWidget* ContentWizard::BuildStylePage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "styleselect");
  layout->addWidget(Captioned("en_style_pick"));
  stylename_ = new QComboBox;
  stylename_->setObjectName("stylename");
  auto* reload = new QToolButton;
  reload->setObjectName("Image2");
  reload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  reload->setIconSize(QSize(24, 24));
  reload->setToolTip("Preview");
  auto* row = new QHBoxLayout;
  row->addWidget(stylename_, 1);
  row->addWidget(reload);
  layout->addLayout(row);
  QPushButton* next = Button("en_next1");
  // The object name en_next1 differs from the key en_next; the key stored here is the one
  // LoadWizardLanguage uses for the button's text.
  keyed_buttons_.push_back({next, "en_next"});
  layout->addWidget(next, 0, Qt::AlignRight);
  layout->addStretch(1);
  // SaveStyle runs only once shown_ is true, so index changes made while it is false, such as
  // filling the list, never save a style.
  connect(stylename_, &QComboBox::currentIndexChanged, this, [this] {
    if (shown_) SaveStyle();
  });
  connect(reload, &QToolButton::clicked, this, &ContentWizard::ReloadPreview);
  connect(next, &QPushButton::clicked, this, &ContentWizard::Next);
  return page;
}

QWidget* ContentWizard::BuildWelcomeMsgPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "WelcomeMsgForm");
  layout->addWidget(Captioned("en_welcome_type"));
  welcomemsg_ = new QLineEdit;
  welcomemsg_->setObjectName("welcomemsg");
  QPushButton* save = Button("en_select4");
  // Every button in select_buttons_ gets the one en_select text, whatever its object name.
  select_buttons_.push_back(save);
  layout->addWidget(welcomemsg_);
  layout->addWidget(save, 0, Qt::AlignRight);
  layout->addStretch(1);
  connect(save, &QPushButton::clicked, this, &ContentWizard::SaveWelcomeMessage);
  return page;
}

QWidget* ContentWizard::BuildWelcomeDescPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "WelcomeDescForm");
  layout->addWidget(Captioned("en_welcome_desc"));
  welcomedesc_ = new QPlainTextEdit;
  welcomedesc_->setObjectName("welcomedesc");
  QPushButton* save = Button("en_select5");
  select_buttons_.push_back(save);
  // The description field takes the page's spare height, which is why this page adds no trailing
  // stretch.
  layout->addWidget(welcomedesc_, 1);
  layout->addWidget(save, 0, Qt::AlignRight);
  connect(save, &QPushButton::clicked, this, &ContentWizard::SaveWelcomeDescription);
  return page;
}

QWidget* ContentWizard::BuildSelectContentPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "SelectContent");
  layout->addWidget(Captioned("en_selectcontent"));
  detecttype_ = new QComboBox;
  detecttype_->setObjectName("detecttype");
  QPushButton* search = Button("en_select8");
  select_buttons_.push_back(search);
  auto* row = new QHBoxLayout;
  row->addWidget(detecttype_, 1);
  row->addWidget(search);
  layout->addLayout(row);
  QPushButton* by_hand = Button("en_addmanualCotent");
  // LoadWizardLanguage texts this one key with QuietText, and every other keyed button with Text.
  keyed_buttons_.push_back({by_hand, "en_addmanualCotent"});
  layout->addSpacing(12);
  layout->addWidget(by_hand, 0, Qt::AlignLeft);
  layout->addStretch(1);
  connect(search, &QPushButton::clicked, this, &ContentWizard::Search);
  // This button opens the AddPhotos page, where folders are picked one at a time instead of
  // searched for.
  connect(by_hand, &QPushButton::clicked, this, [this] { ShowPage(WizardPage::AddPhotos); });
  return page;
}

QWidget* ContentWizard::BuildAddPhotosPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "addphotos");
  auto* grid = new QGridLayout;
  // Each row gives the button name, the label key and the type AddByHand receives;
  // LoadWizardLanguage texts the buttons by index from add_keys, so this order must match it
  // (ad_pic takes en_addphotofolder, ad_music en_addmusicfolder).
  const struct {
    const char* button;
    const char* label;
    FolderType type;
  } items[] = {{"ad_pic", "en_photofolder", FolderType::Album},
               {"ad_media", "en_libraryfolder", FolderType::Library},
               {"ad_folder", "en_htmlfolder", FolderType::Folder},
               {"ad_music", "en_musicfolder", FolderType::Music}};
  int row = 0;
  for (const auto& item : items) {
    QPushButton* button = Button(item.button);
    // This label is not made with Captioned; LoadWizardLanguage reaches it by index through
    // add_labels_ and texts it from its object name.
    auto* label = new QLabel;
    label->setObjectName(item.label);
    label->setWordWrap(true);
    add_buttons_.push_back(button);
    add_labels_.push_back(label);
    grid->addWidget(button, row, 0, Qt::AlignTop);
    grid->addWidget(label, row, 1);
    ++row;
    // The type is copied into a local so the lambda holds its own value after items goes out of
    // scope.
    const FolderType type = item.type;
    connect(button, &QPushButton::clicked, this, [this, type] { AddByHand(type); });
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  layout->addStretch(1);
  return page;
}

QWidget* ContentWizard::BuildHomePage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "homepage");
  layout->addWidget(Captioned("en_detectwebsite"));
  website_ = new QComboBox;
  website_->setObjectName("website");
  quillhavenlink_ = new QCheckBox;
  quillhavenlink_->setObjectName("en_quillhavenlink");
  quillhavenlink_->setChecked(true);
  QPushButton* save = Button("en_select");
  select_buttons_.push_back(save);
  layout->addWidget(website_);
  layout->addWidget(quillhavenlink_);
  layout->addWidget(save, 0, Qt::AlignRight);
  layout->addStretch(1);
  connect(save, &QPushButton::clicked, this, &ContentWizard::SaveHomePage);
  return page;
}

QWidget* ContentWizard::BuildSearchPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "DoSearch");
  layout->addWidget(Captioned("en_searching"));
  search_progress_ = new SearchProgressView;
  search_progress_->setObjectName("searchprogress");
  // The progress view's bar and cancel button are renamed so they can be found by these names; the
  // cancel button takes its text from en_Cancel.
  search_progress_->bar()->setObjectName("aviFindFolder");
  QPushButton* cancel = search_progress_->cancel_button();
  cancel->setObjectName("searchcancel");
  keyed_buttons_.push_back({cancel, "en_Cancel"});
  layout->addWidget(search_progress_);
  layout->addStretch(1);
  connect(cancel, &QPushButton::clicked, this, &ContentWizard::CancelSearch);
  return page;
}

QWidget* ContentWizard::BuildResultsPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "searchresults");
  layout->addWidget(Captioned("en_contentfound"));
  // The five count labels are kept in count_labels_ in this order and are not in captioned_, so
  // loading a language leaves their text alone.
  for (const char* name : {"en_libs_found", "en_albums_found", "en_music_found",
                           "en_websites_found", "en_webpages_found"}) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setIndent(16);
    count_labels_.push_back(label);
    layout->addWidget(label);
  }
  QPushButton* publish = Button("en_add_quillhaven");
  keyed_buttons_.push_back({publish, "en_add_quillhaven"});
  layout->addWidget(publish, 0, Qt::AlignRight);
  layout->addStretch(1);
  connect(publish, &QPushButton::clicked, this, &ContentWizard::PublishFindings);
  return page;
}

QWidget* ContentWizard::BuildNetworkPage() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page, "networkcheck");
  auto* form = new QFormLayout;
  // Each pair is a caption key and the name of a read-only field; net_fields_ keeps the fields in
  // this order, from sname to slocal.
  const std::pair<const char*, const char*> rows[] = {
      {"en_server_name", "sname"},         {"en_server_domain", "sdomain"},
      {"en_server_port", "sport"},         {"en_server_dns", "sdns"},
      {"en_server_ip", "sgetip"},          {"en_server_remote", "sremote"},
      {"en_server_test", "sremotetest"},   {"en_local_test", "slocal"}};
  for (const auto& [label, field] : rows) {
    auto* edit = new QLineEdit;
    edit->setObjectName(field);
    edit->setReadOnly(true);
    net_fields_.push_back(edit);
    form->addRow(Captioned(label, false), edit);
  }
  stest_ = new QPlainTextEdit;
  stest_->setObjectName("stest");
  stest_->setReadOnly(true);
  layout->addLayout(form);
  layout->addWidget(stest_, 1);
  return page;
}

void ContentWizard::LoadWizardLanguage() {
  // The table is cleared first, so a failed load leaves it empty instead of holding the previous
  // language's texts; the failure is reported, and the texts below are still set.
  language_.clear();
  if (!LoadLanguageFile(setup_.program_folder, language_name_, language_))
    ErrorReport("LANG :the language file lang/" + language_name_ + " could not be read");
  back_->setToolTip(Text("en_back"));
  next_->setToolTip(Text("en_next"));
  // Every caption, the menu labels included, takes the text keyed by its object name.
  for (QLabel* label : captioned_) label->setText(Text(label->objectName().toStdString()));
  for (QPushButton* button : select_buttons_) button->setText(Text("en_select"));
  // This loop overwrites the en_select text given just before only for buttons that are in both
  // lists.
  for (auto& [button, key] : keyed_buttons_)
    button->setText(key == "en_addmanualCotent" ? QuietText(key) : Text(key));
  // The welcome pages explain their fields with the fields' help texts.
  for (QLabel* label : captioned_) {
    if (label->objectName() == "en_welcome_type")
      label->setText(Text("field.server.welcomemsg.desc"));
    if (label->objectName() == "en_welcome_desc")
      label->setText(Text("field.server.welcomedesc.desc"));
  }
  const char* const add_keys[] = {"en_addphotofolder", "en_addlibraryfolder", "en_addhtmlfolder",
                                  "en_addmusicfolder"};
  // The two lists and add_keys are indexed together: button i takes add_keys[i], and label i takes
  // its own key.
  for (size_t i = 0; i < add_buttons_.size(); ++i) {
    add_buttons_[i]->setText(Text(add_keys[i]));
    add_labels_[i]->setText(Text(add_labels_[i]->objectName().toStdString()));
  }
  quillhavenlink_->setText(QuietText("field.server.loginbanner.desc"));
  // The list is cleared first so a reload does not add the items twice; a text of "a, b" gives the
  // two items "a" and "b", and the first is selected.
  detecttype_->clear();
  for (const QString& item : Text("en_detecttypes").split(','))
    detecttype_->addItem(item.trimmed());
  detecttype_->setCurrentIndex(0);
  // Only a chooser or access dialog that already exists is retexted here.
  if (chooser_)
    chooser_->SetTexts(Text("en_selfolder"), Text("en_OK"), Text("en_Cancel"), Text("en_NewFolder"));
  if (access_) {
    access_->setWindowTitle(Text("en_access"));
    access_->SetAccessText(Text("en_access"));
    access_->SetButtonTexts(Text("en_OK"), Text("en_Cancel"));
  }
}

}  // namespace qh::setup
