// The preview window with an embedded browser (Qt WebEngine), caption
// "Preview", the browser filling the whole window.
#pragma once

#include <QWidget>

#include "setup/wizard/preview.h"

class QWebEngineView;

namespace qh::setup {

class WebPreview : public Preview {
 public:
  WebPreview();
  ~WebPreview() override;
  void Navigate(const QString& address, bool fresh) override;
  void Refresh() override;
  void ShowOnTop() override;
  void Place(const QRect& frame) override;
  QRect Frame() const override;
  QWidget* Window() override { return window_.get(); }

 private:
  std::unique_ptr<QWidget> window_;
  QWebEngineView* www_;
};

}  // namespace qh::setup
