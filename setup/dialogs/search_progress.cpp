#include "setup/dialogs/search_progress.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "setup/content/content_scan_job.h"
#include "setup/dialogs/dialog_frame.h"

namespace qh {

namespace {
constexpr int kCurrentWidth = 420;  // pixels for the current folder's path
}

SearchProgressDialog::SearchProgressDialog(TAutoPublish& finder,
                                           std::optional<std::vector<std::string>> roots,
                                           QWidget* parent)
    : QDialog(parent), finder_(finder), roots_(std::move(roots)) {
  setObjectName("SearchProgress");
  setWindowTitle("Searching");
  count_ = new QLabel(this);
  count_->setObjectName("count");
  current_ = new QLabel(this);
  current_->setObjectName("current");
  current_->setFixedWidth(kCurrentWidth);
  auto* busy = new QProgressBar(this);
  busy->setRange(0, 0);  // how many folders a disk holds is not known beforehand
  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  cancel_->setObjectName("CancelBtn");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(count_);
  layout->addWidget(busy);
  layout->addWidget(current_);
  layout->addWidget(buttons);

  poll_ = new QTimer(this);
  poll_->setInterval(100);
  connect(poll_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

SearchProgressDialog::~SearchProgressDialog() = default;  // the job cancels and joins

void SearchProgressDialog::SetTexts(const QString& caption, const QString& count_text,
                                    const QString& cancel) {
  setWindowTitle(caption);
  count_text_ = count_text;
  cancel_->setText(cancel);
}

int SearchProgressDialog::exec() {
  job_ = std::make_unique<ContentScanJob>(finder_, roots_);
  cancel_->setEnabled(true);
  ShowProgress();
  FixSizeAndCentre(*this);
  job_->Start();
  poll_->start();
  const int result = QDialog::exec();
  poll_->stop();
  job_.reset();  // cancels and joins a worker still running (the window was closed)
  return result;
}

void SearchProgressDialog::reject() {
  // Cancel, Escape and the close box all ask the worker to stop; the poll
  // closes the window once it has.
  if (job_ && !job_->Finished()) {
    cancel_->setEnabled(false);
    job_->Cancel();
    return;
  }
  QDialog::reject();
}

void SearchProgressDialog::ShowProgress() {
  if (!job_) return;
  const ScanProgress progress = job_->Progress();
  count_->setText(count_text_.arg(progress.folders));
  const QString current = QString::fromStdString(progress.current);
  current_->setText(current_->fontMetrics().elidedText(current, Qt::ElideMiddle, kCurrentWidth));
  if (!job_->Finished()) return;
  if (job_->Cancelled())
    reject();
  else
    accept();
}

}  // namespace qh
