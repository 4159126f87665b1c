#include "setup/ui/prompter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace qh::setup {

void BoxPrompter::Inform(const QString& text) { QMessageBox::information(nullptr, title_, text); }

void BoxPrompter::Warn(const QString& caption, const QString& text) {
  QMessageBox::critical(nullptr, caption, text);
}

bool BoxPrompter::Confirm(const QString& text) {
  return QMessageBox::question(nullptr, title_, text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

bool BoxPrompter::AskYesNo(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Yes | QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void BoxPrompter::OpenAddress(const QString& address) {
  // Only web addresses: the text comes from installation data, yet a file
  // path or another scheme must not be opened by accident.
  const QUrl url(address);
  if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
}

}  // namespace qh::setup
