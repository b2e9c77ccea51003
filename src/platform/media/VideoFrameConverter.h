#pragma once

#include "platform/media/MediaWriteError.h"
#include "platform/media/ParallelBands.h"
#include "platform/media/EncoderFrame.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

struct AVBufferPool;
struct AVFrame;
struct SwsContext;

// Turns grabbed pictures (32-bit BGRX/BGRA, any size) into encoder frames:
// YUV 4:2:0, BT.709 limited range, at the fixed output size (libswscale).
// A picture of another aspect ratio is scaled to fit and centred on black,
// so a window that changes size mid-take keeps its proportions. Large
// pictures that need no scaling are converted in stripes on several threads
// at once, so a 4K screen keeps pace. Used from one thread.
class VideoFrameConverter {
public:
    // `outputSize` must be even in both directions. `maxBands` caps the
    // stripes (0: chosen from the picture size and the usable cores).
    explicit VideoFrameConverter(const QSize &outputSize, int maxBands = 0);
    ~VideoFrameConverter();

    VideoFrameConverter(const VideoFrameConverter &) = delete;
    VideoFrameConverter &operator=(const VideoFrameConverter &) = delete;

    // A new frame; null with error() set on failure. `image` must be
    // Format_RGB32, Format_ARGB32 or Format_ARGB32_Premultiplied.
    EncoderFrame convert(const QImage &image);
    const MediaWriteError &error() const { return m_error; }

    // Where a picture of `source` size lands inside `output`: the largest
    // centred rectangle of the same aspect ratio, with even position and size.
    static QRect placement(const QSize &source, const QSize &output);

private:
    bool prepare(const QSize &source);
    AVFrame *newFrame();
    void releaseContexts();

    QSize m_outputSize;
    QSize m_sourceSize;
    QRect m_target;
    std::vector<SwsContext *> m_contexts;  // one per stripe, or one for a scaled picture
    std::unique_ptr<ParallelBands> m_bands;
    MediaWriteError m_error;
    AVBufferPool *m_pool = nullptr;  // the frames' buffers, all of the output size
};
