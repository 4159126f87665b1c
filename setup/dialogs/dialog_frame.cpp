/*
 * Two helpers for the setup dialogs. AddOkCancel adds an OK/Cancel button box, owned by the dialog
 * and wired to accept and reject. FixSizeAndCentre pins the dialog to its content size and centres
 * it on its screen.
 */
#include "setup/dialogs/dialog_frame.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace qh {

OkCancelButtons AddOkCancel(QDialog& dialog) {
  auto* box = new QDialogButtonBox(&dialog);
  QPushButton* ok = box->addButton(QDialogButtonBox::Ok);
  ok->setObjectName("OKBtn");
  // The default button takes Enter, so Enter accepts the dialog.
  ok->setDefault(true);
  QPushButton* cancel = box->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName("CancelBtn");
  QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return {box, ok, cancel};
}

void FixSizeAndCentre(QDialog& dialog) {
  // expandedTo keeps the larger width and height of the two hints, so the size never falls below
  // the minimum.
  dialog.setFixedSize(dialog.sizeHint().expandedTo(dialog.minimumSizeHint()));
  // Falls back to the primary screen when the dialog has none yet. With no screen at all, the size
  // is fixed but the window is not moved.
  QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace qh
