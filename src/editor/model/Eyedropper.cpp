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
    if (!m_sampledColor && !m_sampledPoint) return;
    m_sampledColor.reset();
    m_sampledPoint.reset();
    Q_EMIT sampledColorChanged();
}

const QImage &Eyedropper::source() {
    const QList<Annotation> &annotations = m_annotations.items();
    if (annotations.isEmpty() || !m_compositeProvider) return m_image;
    if (!m_compositeCache || m_compositeKey != annotations) {
        m_compositeCache = m_compositeProvider();
        m_compositeKey = annotations;
    }
    if (*m_compositeCache && !(*m_compositeCache)->isNull()) return **m_compositeCache;
    return m_image;
}

void Eyedropper::sampleColor(const QPointF &point) {
    const double w = m_imageSize.width(), h = m_imageSize.height();
    if (!(point.x() >= 0 && point.x() < w && point.y() >= 0 && point.y() < h)) {
        clearSample();
        return;
    }
    const QImage &image = source();
    if (image.isNull()) {
        clearSample();
        return;
    }

    const int bw = image.width(), bh = image.height();
    const int px = std::clamp(truncToIntClamped(std::floor(bw / std::max(w, 1.0) * point.x())), 0, bw - 1);
    const int py = std::clamp(truncToIntClamped(std::floor(bh / std::max(h, 1.0) * point.y())), 0, bh - 1);

    // Read the pixel as 8-bit premultiplied RGBA and un-premultiply it.
    const QImage pixel = image.copy(px, py, 1, 1).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixel.isNull()) return;
    const uchar *bytes = pixel.constBits();
    const double a = bytes[3] / 255.0;
    const double t = a > 0 ? a : 1.0;
    m_sampledColor = RGBAColor{std::min(bytes[0] / 255.0 / t, 1.0), std::min(bytes[1] / 255.0 / t, 1.0),
                               std::min(bytes[2] / 255.0 / t, 1.0), a};
    m_sampledPoint = point;
    Q_EMIT sampledColorChanged();
}

void Eyedropper::copySampledHex() const {
    if (!m_sampledColor) return;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->clipboard()->setText(m_sampledColor->hex());
    }
}
