/*
 * Holds one AVFrame through a unique_ptr whose deleter hands it back to FFmpeg, so moving an
 * EncoderFrame passes on the pointer and leaves the source null.
 */
#include "platform/media/EncoderFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

void EncoderFrame::Free::operator()(AVFrame *frame) const {
    av_frame_free(&frame);
}

EncoderFrame::EncoderFrame() = default;
EncoderFrame::EncoderFrame(AVFrame *frame) : m_frame(frame) {}
EncoderFrame::~EncoderFrame() = default;
EncoderFrame::EncoderFrame(EncoderFrame &&) noexcept = default;
EncoderFrame &EncoderFrame::operator=(EncoderFrame &&) noexcept = default;

QSize EncoderFrame::size() const {
    return m_frame ? QSize(m_frame->width, m_frame->height) : QSize();
}
