/*
 * Samples the owner's presence for the idle watch. On a Wayland platform it asks logind over the
 * system bus for the session's IdleHint; elsewhere it reads the global pointer position.
 */
#include "tray/ui/desktop_idle.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QGuiApplication>

namespace qh::tray {

namespace {

std::optional<bool> LogindIdleHint() {
  QDBusInterface session("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                         "org.freedesktop.login1.Session", QDBusConnection::systemBus());
  // A missing session object or a missing IdleHint property leaves session_idle empty.
  if (!session.isValid()) return std::nullopt;
  const QVariant hint = session.property("IdleHint");
  if (!hint.isValid()) return std::nullopt;
  return hint.toBool();
}

}  // namespace

IdleSample SampleDesktop() {
  IdleSample sample;
  if (QGuiApplication::platformName().startsWith("wayland")) {
    sample.session_idle = LogindIdleHint();
  } else {
    const QPoint at = QCursor::pos();
    sample.pointer = PointerPosition{at.x(), at.y()};
  }
  return sample;
}

}  // namespace qh::tray
