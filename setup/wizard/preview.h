// The preview: where the wizard shows the site as visitors see it, and the
// channel through which it asks the running server to reload its settings.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <memory>


class QWidget;

namespace qh::setup {

class Preview {
 public:
  virtual ~Preview() = default;
  // Goes to the address; `fresh` reads and writes no cache (the reload requests).
  virtual void Navigate(const QString& address, bool fresh) = 0;
  // Loads the current page again.
  virtual void Refresh() = 0;
  // Shows the preview above the other windows.
  virtual void ShowOnTop() = 0;
  // Places the preview window (a browser of the desktop keeps its own place).
  virtual void Place(const QRect& frame) = 0;
  // Where the preview is, to place the note beside it.
  virtual QRect Frame() const = 0;
  // The preview's window, when it has one of its own.
  virtual QWidget* Window() { return nullptr; }
};

// Opens an address in the desktop's default browser (xdg-open).
using AddressOpener = std::function<void(const QString& address)>;
AddressOpener DesktopOpener();

// The preview without an embedded browser: the desktop's browser is opened
// when the preview is to be shown and its page has changed, or on Refresh.
class BrowserPreview : public Preview {
 public:
  explicit BrowserPreview(AddressOpener open);
  void Navigate(const QString& address, bool fresh) override;
  void Refresh() override;
  void ShowOnTop() override;
  void Place(const QRect& frame) override { frame_ = frame; }
  QRect Frame() const override { return frame_; }

 private:
  AddressOpener open_;
  QString current_;  // the address last navigated to
  QString shown_;    // the page last opened in the browser, without its query
  QRect frame_;
};

// The embedded browser when the program was built with one, else BrowserPreview.
std::unique_ptr<Preview> MakePreview();
// True when MakePreview gives an embedded browser.
bool HasEmbeddedBrowser();

}  // namespace qh::setup
