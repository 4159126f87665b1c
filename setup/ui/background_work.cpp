#include "setup/ui/background_work.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

namespace qh::setup {

struct BackgroundWork::Job {
  std::atomic<bool> cancelled{false};
};

BackgroundWork::BackgroundWork(QWidget* owner) : QObject(owner), owner_(owner) {}

// A thread still running after the window is gone finishes on its own; its
// result is dropped (Finish is only reached through a guard on this object).
BackgroundWork::~BackgroundWork() = default;

bool BackgroundWork::Start(const QString& label, Work work, std::function<void()> after) {
  if (running_) return false;
  auto job = std::make_shared<Job>();
  running_ = job;
  after_ = std::move(after);
  progress_ = new QProgressDialog(label, "Cancel", 0, 0, owner_);
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  connect(progress_, &QProgressDialog::canceled, this, &BackgroundWork::Cancel);
  progress_->open();

  QPointer<BackgroundWork> self(this);
  std::thread([self, job, work = std::move(work)] {
    Apply apply;
    try {
      apply = work();
    } catch (const std::exception&) {
      // The work reports its own failures through its Apply; anything that
      // escapes it leaves the window as it was.
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, job, apply] {
          if (self) self->Finish(job, apply);
        },
        Qt::QueuedConnection);
  }).detach();
  return true;
}

void BackgroundWork::Finish(const std::shared_ptr<Job>& job, const Apply& apply) {
  running_.reset();
  if (progress_) progress_->deleteLater();
  if (job->cancelled) {
    emit settled();
    return;
  }
  if (apply) apply();
  if (after_) after_();
  emit settled();
}

void BackgroundWork::Cancel() {
  if (!running_) return;
  running_->cancelled = true;
  if (progress_) progress_->deleteLater();
  // The window is given back at once; the thread's result will be dropped.
  if (after_) after_();
}

void BackgroundWork::OnUiThread(const std::function<void()>& show) {
  QCoreApplication* app = QCoreApplication::instance();
  if (QThread::currentThread() == app->thread()) {
    show();
    return;
  }
  QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

}  // namespace qh::setup
