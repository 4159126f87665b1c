/*
 * Shows the local site's pages, either in an embedded view or in the desktop browser, chosen by
 * build flag; the browser form only records addresses and opens them on Refresh or ShowOnTop.
 */
#include "setup/wizard/preview.h"

#include <QDesktopServices>
#include <QUrl>

#ifdef QH_HAVE_WEBENGINE
#include "setup/wizard/web_preview.h"
#endif

namespace qh::setup {

namespace {

QString PageOf(const QString& address) { return address.section('?', 0, 0); }

}  // namespace

AddressOpener DesktopOpener() {
  return [](const QString& address) {
    // Only the local site's addresses come here; nothing else is opened.
    const QUrl url(address);
    if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
  };
}

BrowserPreview::BrowserPreview(AddressOpener open) : open_(std::move(open)), frame_(0, 0, 800, 600) {}

void BrowserPreview::Navigate(const QString& address, bool) { current_ = address; }

void BrowserPreview::Refresh() {
  if (current_.isEmpty()) return;
  shown_ = PageOf(current_);
  open_(current_);
}

void BrowserPreview::ShowOnTop() {
  // Only a change of page, ignoring the query, opens the browser again; Refresh always reopens it.
  if (current_.isEmpty() || PageOf(current_) == shown_) return;
  shown_ = PageOf(current_);
  open_(current_);
}

std::unique_ptr<Preview> MakePreview() {
#ifdef QH_HAVE_WEBENGINE
  return std::make_unique<WebPreview>();
#else
  return std::make_unique<BrowserPreview>(DesktopOpener());
#endif
}

bool HasEmbeddedBrowser() {
#ifdef QH_HAVE_WEBENGINE
  return true;
#else
  return false;
#endif
}

}  // namespace qh::setup
