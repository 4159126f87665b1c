/*
 * Paints the four tray pictures with QPainter instead of loading files. Each is the round quill
 * badge, varied by its disc and quill colours and marked with a cross or a corner dot.
 * TrayIconPicture bundles each picture at six sizes into one QIcon, so the tray can take the size
 * it needs.
 */
#include "tray/ui/tray_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qh::tray {

namespace {

// The default style's palette.
const QColor kInk(0x3d, 0x2c, 0x23);    // dark brown text
const QColor kRust(0xb4, 0x46, 0x2f);   // headings and links
const QColor kTeal(0x1f, 0x4e, 0x47);   // navigation bar
const QColor kCream(0xfd, 0xe8, 0xc8);  // page background
const QColor kDusk(0x8a, 0x6a, 0x55);   // muted text
const QColor kAmber(0xe0, 0xa0, 0x30);  // a waiting server

// A round badge with a quill across it: the program's mark.
void DrawMark(QPainter& p, int size, const QColor& disc, const QColor& quill) {
  p.setPen(QPen(kInk, size / 16.0));
  p.setBrush(disc);
  // The disc spans the picture less a 1.5-pixel margin, and its outline is size/16 wide, which is
  // 1 pixel at size 16.
  p.drawEllipse(QRectF(1.5, 1.5, size - 3.0, size - 3.0));
  QPainterPath feather;
  // The shape is laid out on a 32-unit grid and scaled. At size 16, s is 0.5, so the tip at (25,
  // 6) lands at (12.5, 3).
  const double s = size / 32.0;
  feather.moveTo(8 * s, 25 * s);
  feather.cubicTo(10 * s, 14 * s, 16 * s, 8 * s, 25 * s, 6 * s);
  feather.cubicTo(23 * s, 14 * s, 17 * s, 20 * s, 8 * s, 25 * s);
  p.setPen(Qt::NoPen);
  p.setBrush(quill);
  p.drawPath(feather);
  p.setPen(QPen(quill, 1.6 * s, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6 * s, 27 * s), QPointF(12 * s, 21 * s));
}

// A small sign in the lower right corner.
void DrawCornerDot(QPainter& p, int size, const QColor& colour) {
  // The dot is 38% of the side, about 6 pixels at size 16, with a cream outline that sets it apart
  // from the badge.
  const double d = size * 0.38;
  p.setPen(QPen(kCream, size / 20.0));
  p.setBrush(colour);
  p.drawEllipse(QRectF(size - d - 0.5, size - d - 0.5, d, d));
}

void DrawCross(QPainter& p, int size) {
  const double s = size / 32.0;
  p.setPen(QPen(kRust, 4 * s, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(7 * s, 7 * s), QPointF(25 * s, 25 * s));
  p.drawLine(QPointF(25 * s, 7 * s), QPointF(7 * s, 25 * s));
}

QPixmap Picture(TrayIcon icon, int size) {
  QPixmap pixmap(size, size);
  // The transparent fill keeps the corners outside the round badge clear.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (icon) {
    case TrayIcon::NotInstalled:
      DrawMark(p, size, QColor(0xd8, 0xd0, 0xc8), kDusk);
      DrawCross(p, size);
      break;
    case TrayIcon::NotRunning:
      DrawMark(p, size, kCream, kDusk);
      DrawCornerDot(p, size, kRust);
      break;
    case TrayIcon::Waiting:
      DrawMark(p, size, kTeal, kCream);
      DrawCornerDot(p, size, kAmber);
      break;
    case TrayIcon::Running:
      DrawMark(p, size, kTeal, kCream);
      break;
  }
  return pixmap;
}

}  // namespace

QIcon TrayIconPicture(TrayIcon icon) {
  QIcon result;
  for (int size : {16, 22, 24, 32, 48, 64}) result.addPixmap(Picture(icon, size));
  return result;
}

}  // namespace qh::tray
