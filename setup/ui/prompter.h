// Message boxes of the setup windows, behind an interface so that tests can
// answer them without a modal loop.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace qh::setup {

class Prompter {
 public:
  virtual ~Prompter() = default;
  // An information box with OK.
  virtual void Inform(const QString& text) = 0;
  // An error box with OK.
  virtual void Warn(const QString& caption, const QString& text) = 0;
  // An OK/Cancel box; true for OK.
  virtual bool Confirm(const QString& text) = 0;
  // A Yes/No box with the error icon; true for Yes.
  virtual bool AskYesNo(const QString& caption, const QString& text) = 0;
  // Opens an address in the default browser.
  virtual void OpenAddress(const QString& address) = 0;
  // The window the boxes belong to: they open above it (it may stay on top)
  // and block it while they are shown.
  virtual void SetParent(QWidget* parent) {}
};

// The real boxes (QMessageBox) and the desktop's browser (xdg-open).
class BoxPrompter : public Prompter {
 public:
  explicit BoxPrompter(QString title) : title_(std::move(title)) {}
  void Inform(const QString& text) override;
  void Warn(const QString& caption, const QString& text) override;
  bool Confirm(const QString& text) override;
  bool AskYesNo(const QString& caption, const QString& text) override;
  void OpenAddress(const QString& address) override;
  void SetParent(QWidget* parent) override { parent_ = parent; }

 private:
  QString title_;
  QPointer<QWidget> parent_;
};

}  // namespace qh::setup
