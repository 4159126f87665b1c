// The small "Properties" window: the local log-in for the status page and
// whether the manager starts with the desktop session.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <string>

#include "tray/core/tray_settings.h"

namespace qh::tray {

class PropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PropertiesDialog(std::string program_path, QWidget* parent = nullptr);

  // Fills the edits and the check box from the stored values and shows the
  // window in the middle of the screen.
  void ShowStored();

  QLineEdit* user_edit() const { return user_; }
  QLineEdit* password_edit() const { return password_; }
  QCheckBox* autostart_box() const { return autostart_; }

 signals:
  // OK stored a log-in; the manager uses it at once.
  void loginChanged(const qh::tray::LocalLogin& login);

 private:
  void Save();

  std::string program_path_;
  QLineEdit* user_;
  QLineEdit* password_;
  QCheckBox* autostart_;
};

}  // namespace qh::tray
