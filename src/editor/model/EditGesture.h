#pragma once

#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasInteraction.h"

#include <QPointF>
#include <QUuid>

#include <optional>

class EditorModel;

// The select tool's pointer rules: a press on a handle of the selection
// resizes it, on an annotation selects and moves it, on nothing clears the
// selection. `p` are image points, `v` view points.
class EditGesture {
public:
    // Grab distance of a handle, in view points.
    static constexpr double kHandleHitRadius = 11;

    explicit EditGesture(EditorModel &model) : m_model(model) {}

    // The move or resize the press starts, if any.
    std::optional<CanvasInteraction> start(const QPointF &p, const QPointF &v, const CanvasGeometry::ViewMapping &map);
    // Nothing changes until the pointer really leaves `press` (view points);
    // then the undo checkpoint, once.
    void update(CanvasInteraction &i, const QPointF &p, const QPointF &v, const QPointF &press);
    // Selects the annotation, and shows its style as the live one: the next
    // style edit starts from it, not from the previous tool's.
    void select(const QUuid &id);

private:
    EditorModel &m_model;
};
