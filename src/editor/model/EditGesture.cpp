/*
 * Moves and resizes existing annotations. start() records a copy of the annotation in the
 * interaction, and update() derives each new state from that copy and writes it back to the list
 * by id.
 */
#include "editor/model/EditGesture.h"

#include "editor/model/CanvasHitTesting.h"
#include "editor/model/EditorModel.h"

using CanvasGeometry::Handle;
using Kind = CanvasInteraction::Kind;

void EditGesture::select(const QUuid &id) {
    m_model.annotationList().setSelectedID(id);
    m_model.syncStyleFromSelection();
}

std::optional<CanvasInteraction> EditGesture::start(const QPointF &p, const QPointF &v,
                                                    const CanvasGeometry::ViewMapping &map) {
    AnnotationList &list = m_model.annotationList();
    // The selection's handles are tried before any annotation, so a handle can be grabbed even
    // where another annotation lies under it.
    if (const auto selected = list.selected()) {
        const auto handle =
            CanvasHitTesting::nearestHandle(CanvasGeometry::handlePositions(*selected), v, kHandleHitRadius, map);
        if (handle) {
            CanvasInteraction i = CanvasInteraction::of(Kind::resize);
            i.id = selected->id;
            i.original = *selected;
            i.handle = *handle;
            return i;
        }
    }
    if (const auto id = CanvasHitTesting::hitTest(list.items(), p)) {
        select(*id);
        CanvasInteraction i = CanvasInteraction::of(Kind::move);
        i.id = *id;
        i.original = *list.find(*id);
        i.grab = p;
        return i;
    }
    list.setSelectedID(std::nullopt);
    return std::nullopt;
}

void EditGesture::update(CanvasInteraction &i, const QPointF &p, const QPointF &v, const QPointF &press) {
    // The annotation may have left the list since the press; then there is nothing to change and
    // no checkpoint is taken.
    if (v == press || !m_model.annotationList().find(i.id)) return;
    // The checkpoint has to precede the first change, and the flag travels in the interaction, so
    // a whole drag shares one.
    if (!i.checkpointTaken) {
        m_model.history().beginChange();
        i.checkpointTaken = true;
    }
    // Starting from the original keeps offsets from piling up: pointer offsets of 3 and then 5
    // move it by 5, not 8.
    Annotation next = i.original;
    if (i.kind == Kind::move) {
        const QPointF d = p - i.grab;
        next.translate(d.x(), d.y());
    } else if (AnnotationKinds::isSegment(next.kind)) {
        (i.handle == Handle::p1 ? next.start : next.end) = p;
    } else {
        const QRectF r = CanvasHitTesting::resizedBox(i.original.boundingRect(), i.handle, p);
        next.start = r.topLeft();
        next.end = r.bottomRight();
    }
    // Replaces the whole annotation, so a change made to it elsewhere during the drag is
    // overwritten by the next update.
    m_model.annotationList().updateAnnotation(i.id, [&next](Annotation &a) { a = next; });
}
