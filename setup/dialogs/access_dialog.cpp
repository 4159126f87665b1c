#include "setup/dialogs/access_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qh {

void FixSizeAndCentre(QDialog& dialog) {
  dialog.setFixedSize(dialog.sizeHint().expandedTo(dialog.minimumSizeHint()));
  QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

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
  for (const char* level : kAccessLevels) phototype_->addItem(QString::fromUtf8(level));
  phototype_->setCurrentIndex(0);

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QDialogButtonBox::Ok);
  ok_->setObjectName("OKBtn");
  ok_->setDefault(true);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  cancel_->setObjectName("CancelBtn");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(access_);
  layout->addWidget(folder_name_);
  layout->addWidget(folder_location_);
  layout->addWidget(phototype_);
  layout->addStretch();
  layout->addWidget(buttons);
  // A width for the word-wrapped location: long paths wrap rather than widen the window.
  folder_location_->setMinimumWidth(340);
  folder_location_->setMaximumWidth(340);
}

void AccessDialog::SetAccessText(const QString& text) { access_->setText(text); }
void AccessDialog::SetFolderName(const QString& name) { folder_name_->setText(name); }
void AccessDialog::SetFolderLocation(const QString& location) { folder_location_->setText(location); }

void AccessDialog::SetButtonTexts(const QString& ok, const QString& cancel) {
  ok_->setText(ok);
  cancel_->setText(cancel);
}

int AccessDialog::Choice() const { return phototype_->currentIndex(); }
void AccessDialog::SetChoice(int index) { phototype_->setCurrentIndex(index); }

void AccessDialog::showEvent(QShowEvent* event) {
  // The texts may have changed since the last use: size to them again.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  FixSizeAndCentre(*this);
  QDialog::showEvent(event);
}

}  // namespace qh
