// The note beside the preview that says what it shows and waits for the user.
// No title-bar buttons, no Escape: only a click on its image closes it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qh::setup {

class PreviewNote : public QDialog {
 public:
  explicit PreviewNote(QWidget* parent = nullptr);

  void SetDescription(const QString& text);
  // Places the note 20 pixels right of the preview's left edge, its bottom
  // 20 pixels above the preview's bottom edge.
  void PlaceBeside(const QRect& preview);

  QPushButton* image() const { return image_; }

 public slots:
  // Escape and the window manager's close request do nothing.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* description_;
  QPushButton* image_;
};

}  // namespace qh::setup
