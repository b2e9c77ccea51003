#pragma once

#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasInteraction.h"

#include <QPointF>
#include <QRectF>

#include <optional>

class EditorModel;

// The crop tool's pointer rules: a press on a handle or an edge of the
// pending crop resizes it, inside it moves it, anywhere else draws a new one;
// the pending crop stays within the crop bounds. `p` are image points, `v`
// view points.
class CropGesture {
public:
    // Grab distances, in view points.
    static constexpr double kHandleHitRadius = 18;
    static constexpr double kEdgeTolerance = 8;
    // Drags shorter than this in both axes (view points) count as clicks.
    static constexpr double kClick = 6;

    explicit CropGesture(EditorModel &model) : m_model(model) {}

    CanvasInteraction start(const QPointF &p, const QPointF &v, const CanvasGeometry::ViewMapping &map);
    void update(const CanvasInteraction &i, const QPointF &p);
    // A click that drew nothing keeps the applied crop; anything else is
    // normalised. The crop is not applied yet.
    void finish(const CanvasInteraction &i, const QPointF &moved);
    // The handle or edge of the pending crop under a view point.
    std::optional<CanvasGeometry::Handle> handleAt(const QPointF &v, const CanvasGeometry::ViewMapping &map) const;
    QRectF clampedToBounds(const QRectF &rect) const;

private:
    CanvasInteraction drawNew(const QPointF &p, const QString &why);

    EditorModel &m_model;
};
