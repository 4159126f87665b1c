#include "tray/ui/notice_display.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "tray/core/tray_poller.h"

namespace qh::tray {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr int kCornerGap = 16;  // between the window and the work area's lower right corner

}  // namespace

QString DisplayedText(const QString& text) {
  QString lines = text;
  lines.replace("\r\n", "\n");
  return lines.trimmed();
}

NoticeWindow::NoticeWindow() : QFrame(nullptr, Qt::ToolTip | Qt::WindowStaysOnTopHint) {
  setFrameShape(QFrame::Box);
  setStyleSheet("QFrame { background: #fffbe8; color: #3d2c23; border: 1px solid #8a6a55; }"
                "QLabel { border: none; }");
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  auto* layout = new QVBoxLayout(this);
  // The panel is the label plus 12 pixels in width and 8 in height.
  layout->setContentsMargins(6, 4, 6, 4);
  layout->addWidget(label_);
}

void NoticeWindow::ShowText(const QString& text) {
  label_->setText(DisplayedText(text));
  // Laid out once shown: the style sheet's border counts in the size only then.
  show();
  adjustSize();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const QPoint bottom_right = area.bottomRight() - QPoint(kCornerGap, kCornerGap);
  // The window's own rectangle, whatever frame the windowing system adds.
  setGeometry(QRect(bottom_right - QPoint(width() - 1, height() - 1), size()));
}

NoticeDisplay::NoticeDisplay() = default;

void NoticeDisplay::Show(const QString& text) {
  if (SendNotification(text)) return;
  window_.ShowText(text);
}

void NoticeDisplay::Hide() {
  window_.hide();
  if (notification_id_ == 0) return;
  QDBusMessage close =
      QDBusMessage::createMethodCall(kService, kPath, kService, "CloseNotification");
  close << notification_id_;
  QDBusConnection::sessionBus().asyncCall(close);
  notification_id_ = 0;
}

bool NoticeDisplay::SendNotification(const QString& text) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(kService).value())
    return false;
  const QStringList lines = DisplayedText(text).split('\n');
  QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
  // The first line (the server's name, or the host) heads the notice.
  notify << QString("Quillhaven") << notification_id_ << QString() << lines.first()
         << QStringList(lines.mid(1)).join('\n') << QStringList() << QVariantMap()
         << TrayPoller::kNoticeMs;
  QDBusReply<unsigned> reply = bus.call(notify, QDBus::Block, 2000);
  if (!reply.isValid()) return false;
  notification_id_ = reply.value();
  return true;
}

}  // namespace qh::tray
