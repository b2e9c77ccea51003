#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

// The editor window's metrics and its zoom rules, as pure functions.
namespace EditorLayout {

inline constexpr int kMinimumWidth = 1168;
inline constexpr int kMinimumHeight = 865;
inline constexpr int kTopBarHeight = 52;
inline constexpr int kBottomBarHeight = 34;
inline constexpr int kBarInset = 12;
inline constexpr int kBarSpacing = 10;
inline constexpr int kHairline = 1;
inline constexpr int kToolRailWidth = 74;
inline constexpr int kInspectorWidth = 248;
// The rail, two hairlines and the inspector; the two bars and two hairlines.
inline constexpr int kChromeWidth = kToolRailWidth + 2 * kHairline + kInspectorWidth;   // 324
inline constexpr int kChromeHeight = kTopBarHeight + 2 * kHairline + kBottomBarHeight;  // 88
inline constexpr int kSmallestViewport = 120;
// Space around the canvas inside its scroll area.
inline constexpr int kCanvasInsetX = 44;
inline constexpr int kCanvasInsetY = 84;

inline constexpr double kMinZoom = 0.1;
inline constexpr double kMaxZoom = 4.0;
inline constexpr double kZoomStep = 0.1;

// The window's minimum content size, never larger than the screen's
// available area.
QSize minimumSize(const QSize &available);

// The canvas stack's size for a window content of `content`.
QSizeF viewport(const QSizeF &content);

// The zoom that fits `visible` (image points) into a canvas stack of
// `viewport`, never above 1; 1 for empty or undefined sizes.
double fitScale(const QRectF &visible, const QSizeF &viewport);

// The automatic fit: the new zoom, or none when `current` is close enough.
std::optional<double> autoFit(double current, const QRectF &visible, const QSizeF &viewport);

// The buttons' steps: added, not multiplied, and held within the limits.
double zoomedIn(double zoom);
double zoomedOut(double zoom);
// A pinch: the zoom at its start times the gesture's total factor, within the limits.
double pinched(double startZoom, double magnification);

// "29%": the zoom in percent to the nearest whole number (top and bottom bars).
QString roundedPercent(double zoom);
// "1 annotation", "0 annotations".
QString annotationCount(qsizetype count);
// "1440 × 900": the image's size in points cut toward zero (the unit of
// every size the app shows), or the bitmap's pixels when it has no point size.
QString imageSizeText(const QSize &pixels, const QSizeF &points);

}  // namespace EditorLayout
