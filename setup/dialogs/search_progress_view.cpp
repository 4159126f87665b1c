#include "setup/dialogs/search_progress_view.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qh {

namespace {
// Pixels for the current folder's path: a long path is shortened in its
// middle, so the window keeps its size while the search runs.
constexpr int kCurrentWidth = 420;
}  // namespace

SearchProgressView::SearchProgressView(QWidget* parent) : QWidget(parent) {
  count_ = new QLabel(this);
  count_->setObjectName("count");
  bar_ = new QProgressBar(this);
  bar_->setObjectName("busy");
  bar_->setRange(0, 0);
  bar_->setTextVisible(false);
  current_ = new QLabel(this);
  current_->setObjectName("current");
  current_->setFixedWidth(kCurrentWidth);
  current_->setTextInteractionFlags(Qt::NoTextInteraction);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("CancelBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(count_);
  layout->addWidget(bar_);
  layout->addWidget(current_);
  layout->addLayout(buttons);
  Clear();
}

void SearchProgressView::Show(const ScanProgress& progress) {
  count_->setText(count_text_.arg(progress.folders));
  const QString current = QString::fromStdString(progress.current);
  current_->setText(current_->fontMetrics().elidedText(current, Qt::ElideMiddle, kCurrentWidth));
}

}  // namespace qh
