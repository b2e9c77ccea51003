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
// annotations included once there are any (drawn by the composite provider,
// cached until they change).
class Eyedropper : public QObject {
    Q_OBJECT

public:
    using CompositeProvider = std::function<std::optional<QImage>()>;

    // `image` and `annotations` are the document's and outlive the eyedropper.
    Eyedropper(const QImage &image, QSizeF imageSize, const AnnotationList &annotations, QObject *parent = nullptr);

    void setCompositeProvider(CompositeProvider provider) { m_compositeProvider = std::move(provider); }
    // Drops the cached composite (what it shows changed, e.g. a redaction patch).
    void invalidateComposite() { m_compositeCache.reset(); }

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
    // The image to read: the composite when there are annotations and a
    // provider gives one, else the bare image.
    const QImage &source();

    const QImage &m_image;
    QSizeF m_imageSize;
    const AnnotationList &m_annotations;
    std::optional<RGBAColor> m_sampledColor;
    std::optional<QPointF> m_sampledPoint;
    CompositeProvider m_compositeProvider;
    std::optional<std::optional<QImage>> m_compositeCache;  // outer: cached at all
    QList<Annotation> m_compositeKey;
};
