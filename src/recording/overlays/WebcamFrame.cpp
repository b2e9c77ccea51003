/*
 * Turns a camera frame into the mirrored square that the bubble draws.
 */
#include "recording/overlays/WebcamFrame.h"

#include <algorithm>

namespace WebcamFrame {

QImage bubbleImage(const QImage &frame, int side) {
    if (frame.isNull() || side < 1) return {};
    const int cut = std::min(frame.width(), frame.height());
    // A 1280 × 720 frame gives a cut of 720 from x = 280, y = 0.
    const QRect centre((frame.width() - cut) / 2, (frame.height() - cut) / 2, cut, cut);
    // Scaling first keeps the mirror copy small.
    QImage square = frame.copy(centre).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return square.mirrored(true, false).convertToFormat(QImage::Format_RGB32);
}

}  // namespace WebcamFrame
