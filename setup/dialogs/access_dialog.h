// The access dialog: who may see a folder about to be published. The caller
// sets the caption, the folder's name and location, shows it modally and, on
// OK, reads the chosen level. The window is made once and reused for every
// folder; nothing resets the choice, so each use starts at the last one
// (the first at "Family Only").
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

namespace qh {

// The levels, in the order of their indexes 0, 1, 2. Fixed texts.
inline constexpr const char* kAccessLevels[] = {"Family Only", "Family and Friends", "Public"};

class AccessDialog : public QDialog {
 public:
  explicit AccessDialog(QWidget* parent = nullptr);

  // The question above the choice (the language text "en_access").
  void SetAccessText(const QString& text);
  void SetFolderName(const QString& name);
  void SetFolderLocation(const QString& location);  // shown word-wrapped
  void SetButtonTexts(const QString& ok, const QString& cancel);

  // The chosen level: 0 Family Only, 1 Family and Friends, 2 Public.
  int Choice() const;
  void SetChoice(int index);

  QComboBox* levels() const { return phototype_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* access_;
  QLabel* folder_name_;
  QLabel* folder_location_;
  QComboBox* phototype_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace qh
