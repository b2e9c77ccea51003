#include "platform/multimedia/VideoFrameImage.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace VideoFrameImage {
namespace {

AVPixelFormat scalerFormat(QVideoFrameFormat::PixelFormat format) {
    switch (format) {
        case QVideoFrameFormat::Format_YUV420P:
            return AV_PIX_FMT_YUV420P;
        case QVideoFrameFormat::Format_YUV422P:
            return AV_PIX_FMT_YUV422P;
        case QVideoFrameFormat::Format_YUV420P10:
            return AV_PIX_FMT_YUV420P10LE;
        case QVideoFrameFormat::Format_NV12:
            return AV_PIX_FMT_NV12;
        case QVideoFrameFormat::Format_NV21:
            return AV_PIX_FMT_NV21;
        case QVideoFrameFormat::Format_P010:
            return AV_PIX_FMT_P010LE;
        case QVideoFrameFormat::Format_P016:
            return AV_PIX_FMT_P016LE;
        case QVideoFrameFormat::Format_UYVY:
            return AV_PIX_FMT_UYVY422;
        case QVideoFrameFormat::Format_YUYV:
            return AV_PIX_FMT_YUYV422;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// The matrix the frame was encoded with; standard definition when unsaid,
// as Qt's conversion assumes.
int scalerColorSpace(QVideoFrameFormat::ColorSpace space) {
    switch (space) {
        case QVideoFrameFormat::ColorSpace_BT709:
            return SWS_CS_ITU709;
        case QVideoFrameFormat::ColorSpace_BT2020:
            return SWS_CS_BT2020;
        default:
            return SWS_CS_ITU601;
    }
}

struct ScalerDeleter {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

// Formats QImage holds as they are: a copy of the rows.
QImage copyRows(QVideoFrame &mapped, QImage::Format format) {
    QImage image(mapped.width(), mapped.height(), format);
    if (image.isNull()) return {};
    const int rowBytes = std::min<int>(int(image.bytesPerLine()), mapped.bytesPerLine(0));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), mapped.bits(0) + qsizetype(y) * mapped.bytesPerLine(0), size_t(rowBytes));
    return image;
}

QImage scale(QVideoFrame &mapped, AVPixelFormat source, const QVideoFrameFormat &format) {
    QImage image(mapped.width(), mapped.height(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    std::unique_ptr<SwsContext, ScalerDeleter> scaler(sws_getContext(mapped.width(), mapped.height(), source,
                                                                     image.width(), image.height(), AV_PIX_FMT_BGRA,
                                                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) return {};
    const int *coefficients = sws_getCoefficients(scalerColorSpace(format.colorSpace()));
    const int fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full ? 1 : 0;
    sws_setColorspaceDetails(scaler.get(), coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                             1 << 16);
    const uint8_t *planes[4] = {};
    int strides[4] = {};
    for (int i = 0; i < mapped.planeCount() && i < 4; ++i) {
        planes[i] = mapped.bits(i);
        strides[i] = mapped.bytesPerLine(i);
    }
    uint8_t *target[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), planes, strides, 0, mapped.height(), target, targetStrides) != image.height())
        return {};
    return image;
}

}  // namespace

QImage convert(const QVideoFrame &frame) {
    if (!frame.isValid() || frame.size().isEmpty()) return {};
    // Rotated or mirrored frames (a phone's video) are left to Qt, which
    // turns them as it converts.
    if (frame.rotationAngle() != QVideoFrame::Rotation0 || frame.mirrored()) return {};
    const QVideoFrameFormat::PixelFormat pixelFormat = frame.pixelFormat();
    const QImage::Format imageFormat = QVideoFrameFormat::imageFormatFromPixelFormat(pixelFormat);
    const AVPixelFormat source = scalerFormat(pixelFormat);
    if (imageFormat == QImage::Format_Invalid && source == AV_PIX_FMT_NONE) return {};
    QVideoFrame mapped = frame;
    if (!mapped.map(QVideoFrame::ReadOnly)) return {};
    QImage image = imageFormat != QImage::Format_Invalid ? copyRows(mapped, imageFormat)
                                                         : scale(mapped, source, frame.surfaceFormat());
    mapped.unmap();
    return image;
}

}  // namespace VideoFrameImage
