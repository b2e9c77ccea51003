#pragma once

#include "core/SettingsEnums.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

// Placement rules of the shell's windows, as pure functions of rectangles in
// Qt's screen coordinates (device-independent pixels, y grows downwards).

// One monitor: its whole rectangle and the part not covered by panels.
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// Top-left point of a window of `windowSize` placed `margin` inside `corner`
// of `area`.
QPoint cornerOrigin(ScreenCorner corner, const QRect &area, const QSize &windowSize, int margin);

// The available area of the monitor under `pointer`: the first whose whole
// rectangle contains it, else the nearest one. None without monitors.
std::optional<QRect> areaUnderPointer(const QList<ScreenArea> &screens, const QPoint &pointer);

// Where a floating card of `windowSize` goes: `corner` of the monitor under
// the pointer, 22 pixels in. None without monitors.
std::optional<QPoint> cardOrigin(ScreenCorner corner, const QList<ScreenArea> &screens, const QPoint &pointer,
                                 const QSize &windowSize);

// Where a floating card goes when it must keep clear of `keepClear` (the
// other card, a take's recorded region and bar): `corner` of the monitor
// under the pointer, moved towards the middle of the screen past what it
// would cover (so two cards stack in the chosen corner); else the same
// corner of another monitor, else another corner, the pointer's monitor
// first. None when every place overlaps: the card waits.
std::optional<QPoint> cardOriginClearOf(ScreenCorner corner, const QList<ScreenArea> &screens, const QPoint &pointer,
                                        const QSize &windowSize, const QList<QRect> &keepClear);
// One corner of one area, stacked past `keepClear`; none when the card
// would leave the area.
std::optional<QPoint> stackedCardOrigin(ScreenCorner corner, const QRect &area, const QSize &windowSize,
                                        const QList<QRect> &keepClear);

// The editor window fitted to an image: the scale of the image inside the
// editor's chrome and the window's content size.
struct EditorWindowFit {
    double scale = 1.0;
    QSize contentSize;
};

// `visible` is the available area of the screen; the minimum size of 1168 x
// 865 never exceeds it, so the window fits small screens.
EditorWindowFit fitEditorWindow(const QSizeF &imageSize, const QRect &visible);

// The recorder panel's frame below the tray icon `anchor` (or the top right
// of `visible` without one), kept inside `visible`.
QRect recorderPanelFrame(const std::optional<QRect> &anchor, const QRect &visible, const QSize &fittingSize);

// A double-click in the vault window's header zooms the window, as a
// double-click on a title bar does. `pos` is in window coordinates.
bool isHeaderZoomDoubleClick(const QPointF &pos, const QSize &windowSize, bool fullScreen);

// A window's content rectangle once its frame (the window manager's title
// bar and borders, `margins`) is known: no larger than `area` allows with
// the frame around it, and moved so the whole frame lies inside `area`.
QRect contentFittedWithFrame(const QRect &content, const QMargins &margins, const QRect &area);
