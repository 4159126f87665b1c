// What a running content search shows: how many folders have been read, a
// busy bar (how many folders a disk holds is not known beforehand), the folder
// read last, and a cancel button. The search window and the wizard's search
// page both show this one view.
#pragma once

#include <QString>
#include <QWidget>

#include "setup/content/scan_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qh {

class SearchProgressView : public QWidget {
 public:
  explicit SearchProgressView(QWidget* parent = nullptr);

  // The line above the bar; "%1" in it becomes the number of folders read.
  void SetCountText(const QString& count_text) { count_text_ = count_text; }
  void Show(const ScanProgress& progress);
  // Before a search starts: nothing read yet.
  void Clear() { Show({}); }

  QProgressBar* bar() const { return bar_; }
  QPushButton* cancel_button() const { return cancel_; }

 private:
  QString count_text_ = "Folders searched: %1";
  QLabel* count_;
  QProgressBar* bar_;
  QLabel* current_;
  QPushButton* cancel_;
};

}  // namespace qh
