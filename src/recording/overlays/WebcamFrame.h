#pragma once

#include <QImage>

// The camera picture as the bubble shows it, worked out without a window.
namespace WebcamFrame {

// A `side` × `side` square of `frame`: its centre cut to fill the square
// without distortion, scaled, and mirrored left to right like a mirror
// image. Null for a null frame or a side below 1.
QImage bubbleImage(const QImage &frame, int side);

}  // namespace WebcamFrame
