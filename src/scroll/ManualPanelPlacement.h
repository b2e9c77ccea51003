#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where manual capture's control panel goes, in global coordinates with y
// growing downwards (points). Pure functions; any thread.
//
// A grab of the root window shows every window on it, ours included, so the
// panel must never lie over the capture rectangle: it goes below the area,
// else above it, else beside it, else on another monitor. When the area
// leaves no room anywhere, the capture rectangle gives up the band the panel
// needs at its bottom.
namespace ManualPanelPlacement {

// Gap between the area and the panel, and the margin kept inside the screen.
inline constexpr double kGap = 16.0;
inline constexpr double kMargin = 8.0;
// Visible area assumed when there is no screen at all.
inline const QRectF kFallbackVisible{0, 0, 1280, 800};
// Shortening leaves at least this much of the capture rectangle.
inline constexpr double kMinimumCaptureHeight = 32.0;

struct Screen {
    QRectF geometry;
    // Without panels and docks (the desktop's work area).
    QRectF available;
};

// The panel next to `area` on the first screen that meets it (else the first
// screen): centred below the area, above it when there is no room below,
// then clamped into the visible area with an 8-point margin. It may end up
// over the area (an area that fills the screen): place() handles that.
QPointF preferredPosition(const QRectF &area, const QSizeF &panel, const QList<Screen> &screens);

struct Placement {
    QPointF panelTopLeft;
    // The area to capture: `area` itself, or shortened at the bottom when the
    // panel could go nowhere else.
    QRectF captureRect;
    bool shortened = false;
};

// The panel's place, clear of the capture rectangle by at least
// `clearance` (room for the outline drawn around it).
Placement place(const QRectF &area, const QSizeF &panel, const QList<Screen> &screens, double clearance = 4.0);

}  // namespace ManualPanelPlacement
