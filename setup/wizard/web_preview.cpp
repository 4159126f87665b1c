/*
 * Implements the preview as a QWebEngineView filling a top-level window that this object owns.
 * Navigate loads through a QWebEngineHttpRequest so that it can attach no-cache headers, while
 * Refresh reloads the current page bypassing the cache. Placement and raising go through the owned
 * QWidget. When a page asks for a sign-in, two input dialogs collect the user name and password.
 */
#include "setup/wizard/web_preview.h"

#include <QAuthenticator>
#include <QInputDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qh::setup {

// window_ is the view's Qt parent, so www_ lives exactly as long as window_ and is destroyed with
// it.
WebPreview::WebPreview() : window_(std::make_unique<QWidget>()) {
  window_->setObjectName("Tpreviewer");
  window_->setWindowTitle("Preview");
  window_->resize(576, 406);
  www_ = new QWebEngineView(window_.get());
  www_->setObjectName("www");
  // The owner's pages (/cmd/, /usr/) ask for a sign-in: ask for it here, as a
  // browser would, instead of showing an error page.
  QObject::connect(www_->page(), &QWebEnginePage::authenticationRequired, window_.get(),
                   [this](const QUrl&, QAuthenticator* auth) {
                     // The dialogs are modal and run while the page waits for the answer.
                     bool ok = false;
                     const QString user = QInputDialog::getText(window_.get(), "Preview", "User name",
                                                                QLineEdit::Normal, {}, &ok);
                     // Cancelling either dialog leaves an empty authenticator, and no credentials
                     // are sent.
                     if (!ok) {
                       *auth = QAuthenticator();  // cancels the request
                       return;
                     }
                     const QString password = QInputDialog::getText(
                         window_.get(), "Preview", "Password", QLineEdit::Password, {}, &ok);
                     if (!ok) {
                       *auth = QAuthenticator();
                       return;
                     }
                     // Credentials are filled in only after both dialogs were confirmed.
                     auth->setUser(user);
                     auth->setPassword(password);
                   });
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(www_);
}

WebPreview::~WebPreview() = default;

void WebPreview::Navigate(const QString& address, bool fresh) {
  // Without fresh, the request carries no extra headers and the usual cache rules apply.
  QWebEngineHttpRequest request{QUrl(address)};
  if (fresh) {
    // Neither read from nor written to a cache: every reload request reaches the server.
    request.setHeader("Cache-Control", "no-cache, no-store");
    request.setHeader("Pragma", "no-cache");
  }
  www_->load(request);
}

void WebPreview::Refresh() {
  // Unlike Navigate with fresh, this reloads whichever page is current, including one the user
  // reached by clicking.
  www_->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void WebPreview::ShowOnTop() {
  window_->show();
  // show alone may leave the window behind the wizard; raise and activateWindow bring it forward
  // and give it focus, as far as the window manager allows.
  window_->raise();
  window_->activateWindow();
}

// This sets the geometry without the window frame, whereas Frame reports the outer frame
// rectangle.
void WebPreview::Place(const QRect& frame) { window_->setGeometry(frame); }

QRect WebPreview::Frame() const { return window_->frameGeometry(); }

}  // namespace qh::setup
