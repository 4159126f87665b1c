#include "setup/ui/prompter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace qh::setup {

void BoxPrompter::Inform(const QString& text) { QMessageBox::information(parent_, title_, text); }

void BoxPrompter::Warn(const QString& caption, const QString& text) {
  QMessageBox::critical(parent_, caption, text);
}

bool BoxPrompter::Confirm(const QString& text) {
  return QMessageBox::question(parent_, title_, text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

bool BoxPrompter::AskYesNo(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Yes | QMessageBox::No, parent_);
  return box.exec() == QMessageBox::Yes;
}

void BoxPrompter::OpenAddress(const QString& address) {
  // Only web addresses: the text comes from installation data, yet a file
  // path or another scheme must not be opened by accident.
  const QUrl url(address);
  if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
}

}  // namespace qh::setup
