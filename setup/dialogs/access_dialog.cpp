/*
 * Builds the access dialog's widgets once and stacks them above the shared OK/Cancel box. The
 * setters let the caller fill the texts before each modal show. The combo box's index is the level
 * Choice returns. Each showEvent lifts the previous fixed size, measures the current texts, and
 * fixes and centres the window again.
 */
#include "setup/dialogs/access_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup/dialogs/dialog_frame.h"

namespace qh {

AccessDialog::AccessDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TaccDlg");
  access_ = new QLabel(this);
  access_->setObjectName("en_access");
  access_->setWordWrap(true);
  folder_name_ = new QLabel(this);
  folder_name_->setObjectName("foldername");
  QFont bold = folder_name_->font();
  bold.setBold(true);
  folder_name_->setFont(bold);
  folder_location_ = new QLabel(this);
  folder_location_->setObjectName("folderlocation");
  folder_location_->setWordWrap(true);
  folder_location_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  phototype_ = new QComboBox(this);
  phototype_->setObjectName("phototype");
  // The items are added in kAccessLevels order, so each combo index equals the level number Choice
  // returns.
  for (const char* level : kAccessLevels) phototype_->addItem(QString::fromUtf8(level));
  // Only construction selects index 0; later shows keep whatever was chosen last.
  phototype_->setCurrentIndex(0);

  const OkCancelButtons buttons = AddOkCancel(*this);
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(access_);
  layout->addWidget(folder_name_);
  layout->addWidget(folder_location_);
  layout->addWidget(phototype_);
  layout->addStretch();
  layout->addWidget(buttons.box);
  // A width for the word-wrapped location: long paths wrap rather than widen the window.
  folder_location_->setMinimumWidth(340);
  folder_location_->setMaximumWidth(340);
}

void AccessDialog::SetAccessText(const QString& text) {
  access_->setText(text);
}
void AccessDialog::SetFolderName(const QString& name) {
  folder_name_->setText(name);
}
void AccessDialog::SetFolderLocation(const QString& location) {
  folder_location_->setText(location);
}

void AccessDialog::SetButtonTexts(const QString& ok, const QString& cancel) {
  ok_->setText(ok);
  cancel_->setText(cancel);
}

int AccessDialog::Choice() const {
  return phototype_->currentIndex();
}
void AccessDialog::SetChoice(int index) {
  phototype_->setCurrentIndex(index);
}

void AccessDialog::showEvent(QShowEvent* event) {
  // The texts may have changed since the last use: size to them again.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  // Runs after adjustSize so that the size hint reflects the current texts.
  FixSizeAndCentre(*this);
  QDialog::showEvent(event);
}

}  // namespace qh
