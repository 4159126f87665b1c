/*
 * Builds the note that sits beside the preview: a wrapping label and a flat icon button whose
 * click accepts the dialog. Because reject does nothing and closeEvent ignores every close while
 * the result is not Accepted, the button is the only way to dismiss it. Set the text before
 * placing: a later text change resizes from the top-left corner and moves the bottom edge.
 */
#include "setup/wizard/preview_note.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qh::setup {

PreviewNote::PreviewNote(QWidget* parent) : QDialog(parent) {
  setObjectName("Tpreviewd");
  // CustomizeWindowHint with no title-bar button hints leaves the frame without close, minimize or
  // maximize buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  description_ = new QLabel(this);
  description_->setObjectName("description");
  description_->setWordWrap(true);
  description_->setMinimumWidth(280);
  image_ = new QPushButton(this);
  image_->setObjectName("Image1");
  image_->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  image_->setIconSize(QSize(40, 40));
  image_->setFlat(true);
  image_->setCursor(Qt::PointingHandCursor);
  connect(image_, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(description_, 1);
  layout->addWidget(image_, 0, Qt::AlignBottom);
  setStyleSheet("QDialog#Tpreviewd { background: #ffffe1; border: 1px solid #808080; }");
}

void PreviewNote::SetDescription(const QString& text) {
  description_->setText(text);
  adjustSize();
}

void PreviewNote::PlaceBeside(const QRect& preview) {
  adjustSize();
  // With the preview's bottom at 500 and a note 120 high, y = 500 - 20 - 120 = 360.
  move(preview.left() + 20, preview.bottom() - 20 - height());
}

void PreviewNote::closeEvent(QCloseEvent* event) {
  // A close request from the window manager arrives while the result is still not Accepted, so it
  // is ignored.
  if (result() != QDialog::Accepted) event->ignore();
}

}  // namespace qh::setup
