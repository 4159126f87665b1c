/*
 * Runs a content search modally and shows its progress. exec makes a ContentScanJob over the
 * finder and the roots, starts it, and starts a 100 ms timer. The timer refreshes the shared
 * progress view and closes the window once the job has finished. reject only asks a running job to
 * stop; the next poll closes the window. exec drops the job after the modal loop returns.
 */
#include "setup/dialogs/search_progress.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "setup/content/content_scan_job.h"
#include "setup/dialogs/dialog_frame.h"
#include "setup/dialogs/search_progress_view.h"

namespace qh {

SearchProgressDialog::SearchProgressDialog(TAutoPublish& finder,
                                           std::optional<std::vector<std::string>> roots,
                                           QWidget* parent)
    : QDialog(parent), finder_(finder), roots_(std::move(roots)) {
  setObjectName("SearchProgress");
  setWindowTitle("Searching");
  view_ = new SearchProgressView(this);
  connect(view_->cancel_button(), &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);

  poll_ = new QTimer(this);
  poll_->setInterval(100);
  connect(poll_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

SearchProgressDialog::~SearchProgressDialog() = default;  // the job cancels and joins

void SearchProgressDialog::SetTexts(const QString& caption, const QString& count_text,
                                    const QString& cancel) {
  setWindowTitle(caption);
  view_->SetCountText(count_text);
  view_->cancel_button()->setText(cancel);
}

QPushButton* SearchProgressDialog::cancel_button() const { return view_->cancel_button(); }

int SearchProgressDialog::exec() {
  // A fresh job for each exec, so the window can be run more than once.
  job_ = std::make_unique<ContentScanJob>(finder_, roots_);
  cancel_button()->setEnabled(true);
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
    // The button stays disabled until the next exec turns it back on.
    cancel_button()->setEnabled(false);
    job_->Cancel();
    return;
  }
  QDialog::reject();
}

void SearchProgressDialog::ShowProgress() {
  if (!job_) return;
  view_->Show(job_->Progress());
  if (!job_->Finished()) return;
  // A cancelled job ends through reject, which now finds the job finished and closes with
  // Rejected. A search that ran to its end closes with Accepted.
  if (job_->Cancelled())
    reject();
  else
    accept();
}

}  // namespace qh
