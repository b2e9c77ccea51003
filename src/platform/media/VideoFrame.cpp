/*
 * Holds a libavutil frame in a movable object, with a deleter that releases it through
 * av_frame_free, and reports its size, or an invalid QSize without one.
 */
#include "platform/media/VideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

void VideoFrame::Free::operator()(AVFrame *frame) const {
    av_frame_free(&frame);
}

VideoFrame::VideoFrame() = default;
VideoFrame::VideoFrame(AVFrame *frame) : m_frame(frame) {}
VideoFrame::~VideoFrame() = default;
VideoFrame::VideoFrame(VideoFrame &&) noexcept = default;
VideoFrame &VideoFrame::operator=(VideoFrame &&) noexcept = default;

QSize VideoFrame::size() const {
    return m_frame ? QSize(m_frame->width, m_frame->height) : QSize();
}
