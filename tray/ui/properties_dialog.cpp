/*
 * Edits the local log-in and the autostart choice. ShowStored loads the stored values into the
 * fields and centres the window, and OK runs Save, which writes both, emits loginChanged and warns
 * when a write failed. Cancel only hides the dialog, so unsaved edits stay in the fields until the
 * next ShowStored overwrites them.
 */
#include "tray/ui/properties_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qh::tray {

PropertiesDialog::PropertiesDialog(std::string program_path, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      program_path_(std::move(program_path)),
      user_(new QLineEdit),
      password_(new QLineEdit),
      autostart_(new QCheckBox("Run Quillhaven Manager at Start Up")) {
  setWindowTitle("Quillhaven Manager Properties");
  // Typing stops at kLoginLimit, and Save still cuts the emitted log-in to that limit with
  // CutToCharacters.
  user_->setMaxLength(static_cast<int>(kLoginLimit));
  password_->setMaxLength(static_cast<int>(kLoginLimit));
  auto* group = new QGroupBox("Properties");
  auto* form = new QFormLayout(group);
  form->addRow("local username", user_);
  form->addRow("local password", password_);
  form->addRow(autostart_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &PropertiesDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

void PropertiesDialog::ShowStored() {
  const LocalLogin login = ReadLocalLogin();
  user_->setText(QString::fromStdString(login.user));
  password_->setText(QString::fromStdString(login.password));
  autostart_->setChecked(TrayAutostartIs(program_path_));
  adjustSize();
  // The window is centred on the primary screen's work area; with no screen it stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  activateWindow();
}

void PropertiesDialog::Save() {
  // The autostart entry is written or removed first, then the log-in; both results are kept so one
  // warning can follow, naming the log-in when both fail.
  const bool autostart = autostart_->isChecked() ? WriteTrayAutostart(program_path_)
                                                 : DeleteTrayAutostart();
  const LocalLogin login{user_->text().toStdString(), password_->text().toStdString()};
  const bool stored = WriteLocalLogin(login);
  // The signal carries the cut log-in even when storing it failed, so the manager still uses what
  // was typed.
  emit loginChanged({CutToCharacters(login.user, kLoginLimit),
                     CutToCharacters(login.password, kLoginLimit)});
  hide();
  // Nothing is lost silently: the owner learns what could not be kept.
  if (!autostart || !stored)
    QMessageBox::warning(nullptr, "Quillhaven Manager Properties",
                         !stored ? "The local log-in could not be saved."
                                 : "The start-up entry could not be changed.");
}

}  // namespace qh::tray
