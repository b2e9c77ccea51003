#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVariant>

#include <optional>

// Where the recording overlays go, worked out without a window. Rectangles
// are Qt's global coordinates (y grows down); "available" is a screen's
// area without panels and docks.
namespace OverlayGeometry {

// ---- Webcam bubble ----
inline constexpr int kDefaultBubbleDiameter = 180;
inline constexpr int kMinimumBubbleDiameter = 120;
inline constexpr int kBubbleInset = 28;

// The stored "webcamBubbleDiameter": at least 120, else 180; a missing,
// non-numeric or non-finite value counts as missing. Never larger than the
// smaller side of `available` (when that is not empty), so the bubble fits
// on the screen and stays within the window system's size limits.
int bubbleDiameter(const QVariant &stored, const QRect &available);

// The bubble's first place: 28 in from the bottom-left of `available`.
QPoint bubbleOrigin(const QRect &available, int diameter);

// A window of `size` asked to go to `requested`, kept inside `available`
// (flush with the edge it would cross). An empty `available` keeps it.
QPoint clampOrigin(const QPoint &requested, const QSize &size, const QRect &available);

// ---- Recording bar ----
inline constexpr int kBarRightInset = 24;
inline constexpr int kBarBottomInset = 72;
// The bar's spacing from a recorded area it is moved out of.
inline constexpr int kBarAreaGap = 12;

// The bar's default place on one screen: 24 in from the right and 72 above
// the bottom of `available`.
QPoint barOrigin(const QRect &available, const QSize &bar);

struct BarPlacement {
    QPoint origin;
    bool insideRecordedRegion = false;
};
// Where a new bar goes. Without a recorded region (window takes) it takes
// its default place on the first screen of `availableAreas` (the primary
// one). When that place covers the recorded region, the bar goes to the
// default place of another screen that keeps it clear of the region, else
// beside the area (below, above, right, left) on the screen that holds the
// default place, else it stays where it is and is recorded.
BarPlacement placeBar(const QList<QRect> &availableAreas, const QSize &bar, const std::optional<QRect> &recorded);

// Whether a bar at `frame` is seen in the recording of `recorded`.
bool barInsideRecordedRegion(const QRect &frame, const std::optional<QRect> &recorded);

// ---- Countdown ----
// The primary screen's full frame, else the first screen's, else
// 1440 × 900 at the origin.
QRect countdownFrame(const std::optional<QRect> &primary, const QList<QRect> &screens);

// ---- Click animations ----
inline constexpr int kClickWindowSide = 188;
// The 188 × 188 window centred on the click.
QRect clickWindowRect(const QPoint &click);

// A point in root-window pixels in Qt's global coordinates at `ratio`
// device pixels per unit, for a screen whose top-left is the root's.
QPoint fromRootPixels(const QPoint &root, double ratio);
QRect fromRootPixels(const QRect &root, double ratio);

// A screen as Qt places it: Qt keeps each screen's top-left at the
// monitor's top-left in root-window pixels and scales only within it, so
// the geometry's top-left is in root pixels, its size in units.
struct ScreenScale {
    QRect geometry;
    double ratio = 1.0;  // device pixels per unit
};
// The screens of the running application.
QList<ScreenScale> qtScreenScales();
// Root-window pixels in Qt's global coordinates: scaled about the top-left
// of the screen that holds the point (a rectangle: its centre), the nearest
// screen when none does. Without screens, unchanged.
QPoint fromRootPixels(const QPoint &root, const QList<ScreenScale> &screens);
QRect fromRootPixels(const QRect &root, const QList<ScreenScale> &screens);

}  // namespace OverlayGeometry
