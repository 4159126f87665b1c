// Shows the manager's notices near the clock: through the desktop's
// notification service when one runs, else in a small window of our own in
// the lower right corner of the screen's work area.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>

namespace qh::tray {

// A text of the poller (lines end in CR LF) as a window shows it.
QString DisplayedText(const QString& text);

// The window used where no notification service runs.
class NoticeWindow : public QFrame {
 public:
  NoticeWindow();
  // Lays the text out and places the window 16 pixels in from the lower
  // right corner of the work area.
  void ShowText(const QString& text);
  QString text() const { return label_->text(); }

 private:
  QLabel* label_;
};

class NoticeDisplay {
 public:
  NoticeDisplay();
  void Show(const QString& text);
  void Hide();
  // True when the notice is in our own window (tests and plain X servers).
  bool in_window() const { return notification_id_ == 0 && window_.isVisible(); }
  const NoticeWindow& window() const { return window_; }

 private:
  bool SendNotification(const QString& text);

  NoticeWindow window_;
  unsigned notification_id_ = 0;  // the service's id of the notice on screen; 0: none
};

}  // namespace qh::tray
