#include "platform/media/VideoFrameConverter.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <sched.h>
#include <thread>

namespace {

// Black in limited-range YUV.
void fillBlack(AVFrame *frame) {
    std::memset(frame->data[0], 16, size_t(frame->linesize[0]) * frame->height);
    std::memset(frame->data[1], 128, size_t(frame->linesize[1]) * ((frame->height + 1) / 2));
    std::memset(frame->data[2], 128, size_t(frame->linesize[2]) * ((frame->height + 1) / 2));
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// One stripe per 720p worth of pixels, at most four, never more than cores.
int bandsFor(const QSize &output, int maxBands) {
    const qint64 pixels = qint64(output.width()) * output.height();
    int bands = int(std::clamp<qint64>(pixels / (1280 * 720), 1, 4));
    bands = std::min(bands, usableCores());
    if (maxBands > 0) bands = std::min(bands, maxBands);
    return std::max(1, std::min(bands, output.height() / 16));
}

}  // namespace

VideoFrameConverter::VideoFrameConverter(const QSize &outputSize, int maxBands)
    : m_outputSize(outputSize), m_bands(std::make_unique<ParallelBands>(bandsFor(outputSize, maxBands))) {}

VideoFrameConverter::~VideoFrameConverter() {
    releaseContexts();
    // Frames still out (queued for the encoder) keep their buffers; the
    // pool goes once the last is back.
    av_buffer_pool_uninit(&m_pool);
}

void VideoFrameConverter::releaseContexts() {
    for (SwsContext *context : m_contexts) sws_freeContext(context);
    m_contexts.clear();
}

QRect VideoFrameConverter::placement(const QSize &source, const QSize &output) {
    if (source.isEmpty() || output.isEmpty()) return {};
    if (source == output) return QRect(QPoint(0, 0), output);
    const QSize fitted = source.scaled(output, Qt::KeepAspectRatio);
    const int width = std::max(2, fitted.width() & ~1);
    const int height = std::max(2, fitted.height() & ~1);
    return QRect(((output.width() - width) / 2) & ~1, ((output.height() - height) / 2) & ~1, width, height);
}

AVFrame *VideoFrameConverter::newFrame() {
    AVFrame *frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_outputSize.width();
    frame->height = m_outputSize.height();
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    // Rows aligned for the scaler's and the encoder's vector code, as
    // av_frame_get_buffer() lays them out; all three planes in one buffer.
    const int align = int(av_cpu_max_align());
    const int lumaStride = (frame->width + align - 1) / align * align;
    const int chromaStride = (frame->width / 2 + align - 1) / align * align;
    const size_t lumaBytes = size_t(lumaStride) * frame->height;
    const size_t chromaBytes = size_t(chromaStride) * (frame->height / 2);
    // Frames come from a pool of this converter's own: a take converts
    // every frame into a buffer the encoder has given back, instead of
    // asking the system for fresh pages each time. The pool is freed with
    // the converter, at the end of the take.
    if (!m_pool) m_pool = av_buffer_pool_init(lumaBytes + 2 * chromaBytes + size_t(align), nullptr);
    if (m_pool) frame->buf[0] = av_buffer_pool_get(m_pool);
    if (!frame->buf[0]) {
        av_frame_free(&frame);
        return nullptr;
    }
    uint8_t *base = frame->buf[0]->data;
    base += (align - reinterpret_cast<uintptr_t>(base) % align) % align;
    frame->data[0] = base;
    frame->data[1] = base + lumaBytes;
    frame->data[2] = base + lumaBytes + chromaBytes;
    frame->linesize[0] = lumaStride;
    frame->linesize[1] = chromaStride;
    frame->linesize[2] = chromaStride;
    return frame;
}

bool VideoFrameConverter::prepare(const QSize &source) {
    if (!m_contexts.empty() && source == m_sourceSize) return true;
    releaseContexts();
    m_sourceSize = source;
    m_target = placement(source, m_outputSize);
    const bool scaled = source != m_target.size();
    // Same size: each stripe converts its own rows. Scaling filters reach
    // across rows, so a scaled picture is one stripe; area averaging keeps
    // text readable when a large screen is recorded small.
    const int stripes = scaled ? 1 : m_bands->bands();
    const int flags = scaled ? SWS_AREA : SWS_POINT;
    // Screens are full-range sRGB; H.264 players expect limited-range BT.709.
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    for (int band = 0; band < stripes; ++band) {
        const int from = (m_target.height() * band / stripes) & ~1;
        const int to = band + 1 == stripes ? m_target.height() : (m_target.height() * (band + 1) / stripes) & ~1;
        SwsContext *context =
            sws_getContext(source.width(), scaled ? source.height() : to - from, AV_PIX_FMT_BGRA, m_target.width(),
                           to - from, AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
        if (!context) {
            releaseContexts();
            return false;
        }
        sws_setColorspaceDetails(context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_contexts.push_back(context);
    }
    return true;
}

EncoderFrame VideoFrameConverter::convert(const QImage &image) {
    m_error = {};
    if (image.isNull() || image.depth() != 32 || m_outputSize.isEmpty() || (m_outputSize.width() & 1) ||
        (m_outputSize.height() & 1)) {
        m_error = MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("video frame"));
        return {};
    }
    if (!prepare(image.size())) {
        m_error = MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("video scaler"));
        return {};
    }
    AVFrame *frame = newFrame();
    if (!frame) {
        m_error = MediaWriteError::ffmpeg(AVERROR(ENOMEM), QStringLiteral("video frame buffer"));
        return {};
    }
    if (m_target.size() != m_outputSize) fillBlack(frame);
    const int stripes = int(m_contexts.size());
    const int sourceStride = int(image.bytesPerLine());
    m_bands->run([&](int band) {
        if (band >= stripes) return;
        const int from = (m_target.height() * band / stripes) & ~1;
        const int to = band + 1 == stripes ? m_target.height() : (m_target.height() * (band + 1) / stripes) & ~1;
        const int y = m_target.y() + from;
        uint8_t *planes[3] = {
            frame->data[0] + y * frame->linesize[0] + m_target.x(),
            frame->data[1] + (y / 2) * frame->linesize[1] + m_target.x() / 2,
            frame->data[2] + (y / 2) * frame->linesize[2] + m_target.x() / 2,
        };
        // A stripe reads its own rows of the picture; a scaled picture is
        // read whole by its single stripe.
        const uint8_t *source[1] = {image.constBits() + qsizetype(stripes > 1 ? from : 0) * sourceStride};
        const int sourceRows = stripes > 1 ? to - from : image.height();
        sws_scale(m_contexts[size_t(band)], source, &sourceStride, 0, sourceRows, planes, frame->linesize);
    });
    return EncoderFrame(frame);
}
