#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QSize>
#include <QSizeF>

// The preview's geometry and the pixel size its still is decoded at, as
// pure functions. Sizes are in device-independent pixels unless named
// pixels.
namespace VaultPreviewLayout {

// A screenshot is decoded to at most this many pixels on its longest side.
inline constexpr int kScreenshotDecodeSize = 1600;
// A Scroll Snip whose shape is unknown falls back to this longest side.
inline constexpr int kScrollSnipFallbackSize = 2600;
// The margin around the picture, in total across each dimension.
inline constexpr double kMargin = 28;
// A Scroll Snip's column is at most this wide at zoom 1.
inline constexpr double kColumnWidth = 460;
// A Scroll Snip is decoded in widths of this step (zooming and resizing
// reuse a decode until the next step), at most kMaxDecodeWidth wide and
// kMaxDecodePixels in all (64 MB in memory).
inline constexpr int kDecodeWidthStep = 256;
inline constexpr int kMaxDecodeWidth = 2048;
inline constexpr qint64 kMaxDecodePixels = 16LL * 1024 * 1024;

// The box a screenshot is fitted into: the preview less the margin (at
// least 1), times the zoom.
QSizeF screenshotFrame(const QSizeF &preview, double zoom);
// The size of a Scroll Snip's column: min(460, preview width − margin)
// times the zoom wide, and as tall as the image's shape makes it.
QSizeF scrollSnipColumn(const QSizeF &preview, double zoom, const QSizeF &image);
// How wide a Scroll Snip is decoded, in pixels, for a column this wide on a
// screen of this pixel ratio: rounded up to the step, never wider than the
// image, the cap or the pixel budget allows.
int scrollSnipDecodeWidth(double columnWidth, double devicePixelRatio, const QSize &imagePixels);
// The longest side to ask the thumbnail cache for so that a decode of
// `imagePixels` comes out `width` pixels wide.
int longestSideForWidth(int width, const QSize &imagePixels);
// The size a still of `record` is decoded at (the thumbnail cache's size,
// which keys it) for a preview of `preview` at `zoom` on a screen of
// `devicePixelRatio`.
int decodeSize(const CaptureHistoryRecord &record, const QSizeF &preview, double zoom, double devicePixelRatio);

}  // namespace VaultPreviewLayout
