// The window that follows a content search: it runs the search on its worker
// thread, shows how many folders have been read and which one was read last,
// and lets the owner cancel. The wizard's window stays live meanwhile.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "setup/content/auto_publish.h"

class QPushButton;
class QTimer;

namespace qh {

class ContentScanJob;
class SearchProgressView;

class SearchProgressDialog : public QDialog {
 public:
  // roots: the folders to search as disks; none means every local disk.
  SearchProgressDialog(TAutoPublish& finder, std::optional<std::vector<std::string>> roots = {},
                       QWidget* parent = nullptr);
  ~SearchProgressDialog() override;

  // The caption, the line above the count ("%1" in it becomes the number of
  // folders read) and the cancel button's text.
  void SetTexts(const QString& caption, const QString& count_text, const QString& cancel);

  // Runs the search modally. Accepted: the search ended and the finder's
  // result lists hold what it found. Rejected: the owner cancelled; the search
  // has stopped, and the lists hold what was found before it stopped.
  int exec() override;
  // While the search runs: asks it to stop (the window closes once it has).
  void reject() override;

  QPushButton* cancel_button() const;

 private:
  void ShowProgress();

  TAutoPublish& finder_;
  std::optional<std::vector<std::string>> roots_;
  std::unique_ptr<ContentScanJob> job_;
  SearchProgressView* view_;
  QTimer* poll_;
};

}  // namespace qh
