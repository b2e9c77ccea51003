#pragma once

#include "scroll/CaptureContext.h"
#include "scroll/ScrollFrameGrabber.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <chrono>
#include <functional>

// Capturing frames through a ScrollFrameGrabber. A frame is an image whose
// size in points equals its size in pixels (device pixel ratio 1).
namespace FrameCapture {

// Pause before the one retry of a failed capture.
inline constexpr std::chrono::milliseconds kRetryPause{150};

// Pixel size asked of the grabber: each side rounded (halves away from zero),
// at least 1, so a rectangle thinner than half a pixel still gives one row.
QSize captureSize(const QRectF &rect, double scale);

// The rectangle in the monitor's own point coordinates.
QRectF sourceRect(const CaptureContext &context, const QRectF &rect);

// One capture, retried once after kRetryPause when it fails (unless the
// grabber tells the source failed for good); a null image
// when both attempts failed. `sleep` is the pause (the thread's sleep unless
// a test hands in its own).
QImage captureFrame(ScrollFrameGrabber &grabber, const CaptureContext &context, const QRectF &rect,
                    const std::function<void(std::chrono::milliseconds)> &sleep = {});

}  // namespace FrameCapture
