// Work of the setup windows that may take seconds (the network test, the name
// check, the save, removing the name) runs on a thread of its own while a
// progress window with Cancel shows; the window stays responsive. What the
// work found is applied on the UI thread, unless Cancel was pressed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

namespace qh::setup {

class BackgroundWork : public QObject {
  Q_OBJECT

 public:
  // What the work returns: the step that applies its result on the UI thread.
  using Apply = std::function<void()>;
  using Work = std::function<Apply()>;

  explicit BackgroundWork(QWidget* owner);
  ~BackgroundWork() override;

  // Starts the work with the progress window saying label; false (and
  // nothing started) while earlier work still runs, even a cancelled one.
  // after() runs on the UI thread once the work has ended or was cancelled.
  bool Start(const QString& label, Work work, std::function<void()> after);
  // True while work runs (a cancelled one included).
  bool busy() const { return running_ != nullptr; }

  // Runs show on the UI thread and waits for it: the work's boxes.
  static void OnUiThread(const std::function<void()>& show);

 signals:
  // The work has ended (or was cancelled) and its result, if any, was applied.
  void settled();

 private:
  struct Job;
  void Finish(const std::shared_ptr<Job>& job, const Apply& apply);
  void Cancel();

  QWidget* owner_;
  QPointer<QProgressDialog> progress_;
  std::shared_ptr<Job> running_;
  std::function<void()> after_;
};

}  // namespace qh::setup
