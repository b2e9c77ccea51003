#pragma once

#include <QImage>

class QVideoFrame;

// A decoded video frame as a picture, converted on the processor with
// FFmpeg's scaler. Safe on any thread: the player's frames are turned into
// pictures on a worker, not on the main thread, where Qt's own conversion
// (QVideoFrame::toImage) draws through OpenGL and, without a graphics card,
// loads and runs the software renderer there.
namespace VideoFrameImage {

// The frame in RGB32 (ARGB32 for formats with alpha); a null image for a
// pixel format it does not know (the caller may fall back to Qt's
// conversion) or a frame that can't be read.
QImage convert(const QVideoFrame &frame);

}  // namespace VideoFrameImage
