#include "setup/wizard/web_preview.h"

#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qh::setup {

WebPreview::WebPreview() : window_(std::make_unique<QWidget>()) {
  window_->setObjectName("Tpreviewer");
  window_->setWindowTitle("Preview");
  window_->resize(576, 406);
  www_ = new QWebEngineView(window_.get());
  www_->setObjectName("www");
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(www_);
}

WebPreview::~WebPreview() = default;

void WebPreview::Navigate(const QString& address, bool fresh) {
  QWebEngineHttpRequest request{QUrl(address)};
  if (fresh) {
    // Neither read from nor written to a cache: every reload request reaches the server.
    request.setHeader("Cache-Control", "no-cache, no-store");
    request.setHeader("Pragma", "no-cache");
  }
  www_->load(request);
}

void WebPreview::Refresh() {
  www_->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void WebPreview::ShowOnTop() {
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void WebPreview::Place(const QRect& frame) { window_->setGeometry(frame); }

QRect WebPreview::Frame() const { return window_->frameGeometry(); }

}  // namespace qh::setup
