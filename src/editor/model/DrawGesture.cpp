#include "editor/model/DrawGesture.h"

#include "editor/model/EditorModel.h"
#include "editor/model/TextEditSession.h"

#include <algorithm>
#include <cmath>

void DrawGesture::start(AnnotationKind kind, const QPointF &p) {
    Annotation a = Annotation::make(kind, p, p, m_model.style().current());
    a.number = 1;
    if (kind == AnnotationKind::highlighter) a.style.opacity = std::min(a.style.opacity, 0.4);
    // Freehand paths get their first point from the update of this same
    // event, like every later one.
    if (kind == AnnotationKind::counter) a.number = m_model.annotationList().nextCounterNumber();
    m_draft = a;
}

void DrawGesture::update(const QPointF &p) {
    if (!m_draft) return;
    if (AnnotationKinds::isFreehand(m_draft->kind)) {
        m_draft->points.append(p);
    } else {
        m_draft->end = p;
    }
}

void DrawGesture::finish(const QPointF &p, const QPointF &moved) {
    if (!m_draft) return;
    Annotation a = *m_draft;
    m_draft.reset();
    AnnotationList &list = m_model.annotationList();
    switch (a.kind) {
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
        case AnnotationKind::spotlight:
        case AnnotationKind::blur:
        case AnnotationKind::pixelate:
            // A click makes a 120 × 90 box at the press point.
            if (std::abs(moved.x()) < kShapeClick && std::abs(moved.y()) < kShapeClick) {
                a.end = a.start + QPointF(120, 90);
            }
            break;
        case AnnotationKind::pen:
        case AnnotationKind::highlighter:
            if (a.points.size() < 2) a.points.append(p);  // a click makes a dot
            break;
        case AnnotationKind::text:
            a.end = a.start + QPointF(32, a.style.fontSize * 1.35);
            a.text.clear();
            list.add(a);
            m_model.setTool(EditorTool::select);
            m_text.begin(list.items().last().id, false);  // add took the checkpoint
            return;
        case AnnotationKind::counter: {
            const double r = std::max(a.style.fontSize * 0.9, 14.0);
            a.start = p - QPointF(r, r);
            a.end = p + QPointF(r, r);
            list.add(a);
            list.setSelectedID(std::nullopt);  // a run of counters leaves nothing selected
            return;
        }
        case AnnotationKind::arrow:
        case AnnotationKind::line:
            break;  // a click makes a zero-length one
    }
    list.add(a);
    const EditorTool tool = m_model.tool();
    if (tool != EditorTool::pen && tool != EditorTool::highlighter && tool != EditorTool::counter) {
        m_model.setTool(EditorTool::select);
    }
}
