#pragma once

#include "app/StatusMenuModel.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

// The pictures of the tray icon and its menu. Symbols are our own
// monochrome SVGs, ":/icons/<symbol name>.svg", drawn in one colour the way a
// template image is tinted; a symbol without a file gives no picture.
namespace StatusIcons {

// The symbol drawn `side` pixels square in `tint`; a null image when there is
// no such symbol.
QImage symbolImage(const QString &symbol, int side, const QColor &tint);
// A menu entry's icon (16 points, sharp on double-density screens); a null
// icon when there is no such symbol.
QIcon menuIcon(const QString &symbol, const QColor &tint);

// The upload's progress ring: 15 by 15 points at `devicePixelRatio`, a faint
// full track (black, alpha 0.3) and, for progress above 0, an opaque arc
// clockwise from the top over the fraction (above 1 counts as 1). Line width
// 2 points with round caps, a 12-point circle centred in the square. Black
// on transparent, to be tinted like a symbol.
QImage progressRingImage(double progress, qreal devicePixelRatio = 1.0);

// The tray icon for a button state: the symbol or ring in white on a badge
// (the accent colour; red while recording, amber while paused), which reads on
// light and dark panels alike. Several sizes for the tray to choose from.
QIcon trayIcon(const StatusButtonState &state);
// One size of it, for tests and the pictures of the icon.
QImage trayImage(const StatusButtonState &state, int side);

}  // namespace StatusIcons
