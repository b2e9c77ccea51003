#include "platform/media/VideoFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

// Black in limited-range YUV.
void fillBlack(AVFrame *frame) {
    std::memset(frame->data[0], 16, size_t(frame->linesize[0]) * frame->height);
    std::memset(frame->data[1], 128, size_t(frame->linesize[1]) * ((frame->height + 1) / 2));
    std::memset(frame->data[2], 128, size_t(frame->linesize[2]) * ((frame->height + 1) / 2));
}

}  // namespace

VideoFrameConverter::VideoFrameConverter(const QSize &outputSize) : m_outputSize(outputSize) {}

VideoFrameConverter::~VideoFrameConverter() {
    sws_freeContext(m_context);
}

QRect VideoFrameConverter::placement(const QSize &source, const QSize &output) {
    if (source.isEmpty() || output.isEmpty()) return {};
    if (source == output) return QRect(QPoint(0, 0), output);
    const QSize fitted = source.scaled(output, Qt::KeepAspectRatio);
    const int width = std::max(2, fitted.width() & ~1);
    const int height = std::max(2, fitted.height() & ~1);
    return QRect(((output.width() - width) / 2) & ~1, ((output.height() - height) / 2) & ~1, width, height);
}

bool VideoFrameConverter::prepare(const QSize &source) {
    if (m_context && source == m_sourceSize) return true;
    sws_freeContext(m_context);
    m_sourceSize = source;
    m_target = placement(source, m_outputSize);
    // Same size: the unscaled path; otherwise area averaging keeps text
    // readable when a large screen is recorded small.
    const int flags = source == m_target.size() ? SWS_POINT : SWS_AREA;
    m_context = sws_getContext(source.width(), source.height(), AV_PIX_FMT_BGRA, m_target.width(), m_target.height(),
                               AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    if (!m_context) return false;
    // Screens are full-range sRGB; H.264 players expect limited-range BT.709.
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(m_context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    return true;
}

VideoFrame VideoFrameConverter::convert(const QImage &image) {
    m_error = {};
    if (image.isNull() || image.depth() != 32 || m_outputSize.isEmpty() || (m_outputSize.width() & 1) ||
        (m_outputSize.height() & 1)) {
        m_error = MediaError::ffmpeg(AVERROR(EINVAL), QStringLiteral("video frame"));
        return {};
    }
    if (!prepare(image.size())) {
        m_error = MediaError::ffmpeg(AVERROR(EINVAL), QStringLiteral("video scaler"));
        return {};
    }
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_outputSize.width();
    frame->height = m_outputSize.height();
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    if (const int status = av_frame_get_buffer(frame, 0); status < 0) {
        av_frame_free(&frame);
        m_error = MediaError::ffmpeg(status, QStringLiteral("video frame buffer"));
        return {};
    }
    if (m_target.size() != m_outputSize) fillBlack(frame);
    uint8_t *planes[3] = {
        frame->data[0] + m_target.y() * frame->linesize[0] + m_target.x(),
        frame->data[1] + (m_target.y() / 2) * frame->linesize[1] + m_target.x() / 2,
        frame->data[2] + (m_target.y() / 2) * frame->linesize[2] + m_target.x() / 2,
    };
    const uint8_t *source[1] = {image.constBits()};
    const int sourceStride[1] = {int(image.bytesPerLine())};
    sws_scale(m_context, source, sourceStride, 0, image.height(), planes, frame->linesize);
    return VideoFrame(frame);
}
