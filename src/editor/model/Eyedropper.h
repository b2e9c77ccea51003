#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/RGBAColor.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

class AnnotationList;

// The eyedropper's last sample: the colour shown at one image point, the
// annotations included once there are any. The composite provider draws
// only the sampled pixel of the whole image with its annotations at one
// pixel per point: a sample costs what the annotations over that pixel cost,
// never a drawing of the whole image.
class Eyedropper : public QObject {
    Q_OBJECT

public:
    // The pixel at `pixel` of the composite (`size` pixels, one per point),
    // as a 1×1 image; none when it cannot be drawn.
    using CompositeProvider = std::function<std::optional<QImage>(const QPoint &pixel)>;

    // The size of the composite of an image of `imageSize` points.
    static QSize compositeSize(const QSizeF &imageSize);

    // `image` and `annotations` are the document's and outlive the eyedropper.
    Eyedropper(const QImage &image, QSizeF imageSize, const AnnotationList &annotations, QObject *parent = nullptr);

    void setCompositeProvider(CompositeProvider provider) { m_compositeProvider = std::move(provider); }

    // Samples the point; outside the image the sample is cleared.
    void sampleColor(const QPointF &point);
    // Puts the sample's hex text on the clipboard.
    void copySampledHex() const;
    std::optional<RGBAColor> sampledColor() const { return m_sampledColor; }
    std::optional<QPointF> sampledPoint() const { return m_sampledPoint; }

Q_SIGNALS:
    void sampledColorChanged();

private:
    void clearSample();
    // The pixel shown at `point`, as a 1×1 image: the composite's when
    // there are annotations and the provider gives it, else the image's.
    QImage pixelAt(const QPointF &point) const;

    const QImage &m_image;
    QSizeF m_imageSize;
    const AnnotationList &m_annotations;
    std::optional<RGBAColor> m_sampledColor;
    std::optional<QPointF> m_sampledPoint;
    CompositeProvider m_compositeProvider;
};
