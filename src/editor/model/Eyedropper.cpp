/*
 * Turns a point in the image into a colour and remembers both. sampleColor() rejects points
 * outside the image, pixelAt() fetches a single pixel from the composite or the plain image, and
 * the result is stored un-premultiplied before the signal goes out. The colour and the point are
 * set and cleared together.
 */
#include "editor/model/Eyedropper.h"

#include "editor/model/AnnotationList.h"
#include "support/Numeric.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

Eyedropper::Eyedropper(const QImage &image, QSizeF imageSize, const AnnotationList &annotations, QObject *parent)
    : QObject(parent), m_image(image), m_imageSize(imageSize), m_annotations(annotations) {}

void Eyedropper::clearSample() {
    // Stays silent when there is nothing to clear, so moving about outside the image does not emit
    // repeated signals.
    if (!m_sampledColor && !m_sampledPoint) return;
    m_sampledColor.reset();
    m_sampledPoint.reset();
    Q_EMIT sampledColorChanged();
}

// The small subtraction keeps rounding noise from adding a pixel: a width of 100.0000001 gives
// 100, while 100.5 gives 101.
QSize Eyedropper::compositeSize(const QSizeF &imageSize) {
    // As CanvasRenderer::renderImage sizes a frame of the whole image.
    return QSize(truncToIntClamped(std::ceil(imageSize.width() - 1e-6)),
                 truncToIntClamped(std::ceil(imageSize.height() - 1e-6)));
}

namespace {

// The pixel of a `bitmap`-sized picture of an image of `imageSize` points
// that shows `point`.
QPoint pixelOf(const QPointF &point, const QSizeF &imageSize, const QSize &bitmap) {
    // With 200 pixels over 100 points, x = 99.9 gives floor(2 × 99.9) = 199, the last column.
    // `bitmap` must not be empty, because the clamp needs an upper bound of at least 0; pixelAt()
    // tests for that before both calls.
    const double w = imageSize.width(), h = imageSize.height();
    const int bw = bitmap.width(), bh = bitmap.height();
    return QPoint(std::clamp(truncToIntClamped(std::floor(bw / std::max(w, 1.0) * point.x())), 0, bw - 1),
                  std::clamp(truncToIntClamped(std::floor(bh / std::max(h, 1.0) * point.y())), 0, bh - 1));
}

}  // namespace

QImage Eyedropper::pixelAt(const QPointF &point) const {
    // Falls through to the bare image when there is no provider, the composite is empty, or the
    // provider does not return exactly one pixel.
    if (!m_annotations.items().isEmpty() && m_compositeProvider) {
        const QSize size = compositeSize(m_imageSize);
        if (!size.isEmpty()) {
            const std::optional<QImage> pixel = m_compositeProvider(pixelOf(point, m_imageSize, size));
            if (pixel && pixel->width() == 1 && pixel->height() == 1) return *pixel;
        }
    }
    if (m_image.isNull()) return QImage();
    const QPoint at = pixelOf(point, m_imageSize, m_image.size());
    return m_image.copy(at.x(), at.y(), 1, 1);
}

void Eyedropper::sampleColor(const QPointF &point) {
    const double w = m_imageSize.width(), h = m_imageSize.height();
    // Written as a negated range test so that NaN coordinates are refused too. The right and
    // bottom edges count as outside.
    if (!(point.x() >= 0 && point.x() < w && point.y() >= 0 && point.y() < h)) {
        clearSample();
        return;
    }
    const QImage shown = pixelAt(point);
    if (shown.isNull()) {
        clearSample();
        return;
    }

    // Read the pixel as 8-bit premultiplied RGBA and un-premultiply it.
    const QImage pixel = shown.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixel.isNull()) return;
    const uchar *bytes = pixel.constBits();
    const double a = bytes[3] / 255.0;
    // A fully transparent pixel divides by 1 instead of 0. Otherwise a red byte of 64 with alpha
    // 128 gives (64/255) / (128/255) = 0.5, and the min() below caps results above 1.
    const double t = a > 0 ? a : 1.0;
    m_sampledColor = RGBAColor{std::min(bytes[0] / 255.0 / t, 1.0), std::min(bytes[1] / 255.0 / t, 1.0),
                               std::min(bytes[2] / 255.0 / t, 1.0), a};
    m_sampledPoint = point;
    Q_EMIT sampledColorChanged();
}

void Eyedropper::copySampledHex() const {
    if (!m_sampledColor) return;
    // Only a GUI application has a clipboard; under a plain QCoreApplication the cast gives null
    // and nothing is copied.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->clipboard()->setText(m_sampledColor->hex());
    }
}
