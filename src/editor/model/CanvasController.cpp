#include "editor/model/CanvasController.h"

#include "editor/model/CanvasHitTesting.h"
#include "editor/model/CropGeometry.h"
#include "editor/model/EditorModel.h"
#include "support/AppLog.h"

#include <algorithm>
#include <cmath>

using CanvasGeometry::Handle;
using Kind = CanvasController::Interaction::Kind;

namespace {

QString pointText(const QPointF &p) {
    return QStringLiteral("(%1,%2)").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
}

}  // namespace

CanvasController::CanvasController(EditorModel &model, QObject *parent) : QObject(parent), m_model(model) {
    m_scale = model.zoom();
}

void CanvasController::setScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || scale == m_scale) return;
    m_scale = scale;
    Q_EMIT viewChanged();
}

bool CanvasController::isCropping() const {
    return m_model.tool() == EditorTool::crop;
}

QRectF CanvasController::viewRect() const {
    return CanvasRenderer::viewRect(m_model, false);
}

CanvasGeometry::ViewMapping CanvasController::mapping() const {
    return CanvasGeometry::ViewMapping{m_scale, viewRect().topLeft()};
}

std::optional<Annotation> CanvasController::annotation(const QUuid &id) const {
    for (const Annotation &a : m_model.annotations()) {
        if (a.id == id) return a;
    }
    return std::nullopt;
}

std::optional<QUuid> CanvasController::hitTest(const QPointF &p) const {
    return CanvasHitTesting::hitTest(m_model.annotations(), p);
}

QRectF CanvasController::clampedToCropBounds(const QRectF &rect) const {
    QRectF out;
    if (!CropGeometry::intersect(rect.normalized(), CropGeometry::bounds(m_model.imageSize()), &out)) return QRectF();
    return out;
}

// ---- press, drag, release

void CanvasController::press(const QPointF &v) {
    m_pressPoint = v;
    dragChanged(v);
}

void CanvasController::drag(const QPointF &v) {
    if (!m_pressPoint) return;
    dragChanged(v);
}

void CanvasController::dragChanged(const QPointF &v) {
    const QPointF p = toImage(v);
    // A press outside the open text box ends the typing, and nothing else.
    if (m_editingTextID && !m_interaction) {
        const auto open = annotation(*m_editingTextID);
        if (!open || !open->boundingRect().contains(p)) {
            commitTextEditing(true);
            m_interaction = Interaction::of(Kind::dismissTextEditing);
            Q_EMIT viewChanged();
            return;
        }
    }
    if (m_model.tool() == EditorTool::eyedropper) {
        m_model.sampleColor(p);
        return;
    }
    if (!m_interaction) {
        if (isCropping()) {
            startCrop(p, v);
        } else if (m_model.tool() == EditorTool::select) {
            startSelect(p, v);
        } else if (const auto kind = EditorTools::kind(m_model.tool())) {
            startCreate(*kind, p);
        }
    }
    update(p, v);
    Q_EMIT viewChanged();
}

void CanvasController::select(const QUuid &id) {
    m_model.setSelectedID(id);
    // The style bar shows the selection's style, and the next style edit
    // starts from it, not from the previous tool's.
    m_model.syncStyleFromSelection();
}

void CanvasController::startSelect(const QPointF &p, const QPointF &v) {
    if (const auto selected = m_model.selected()) {
        const auto handle =
            CanvasHitTesting::nearestHandle(CanvasGeometry::handlePositions(*selected), v, kHandleHitRadius, mapping());
        if (handle) {
            Interaction i = Interaction::of(Kind::resize);
            i.id = selected->id;
            i.original = *selected;
            i.handle = *handle;
            m_interaction = i;
            return;
        }
    }
    if (const auto id = hitTest(p)) {
        select(*id);
        Interaction i = Interaction::of(Kind::move);
        i.id = *id;
        i.original = *annotation(*id);
        i.grab = p;
        m_interaction = i;
        return;
    }
    m_model.setSelectedID(std::nullopt);
}

void CanvasController::startCreate(AnnotationKind kind, const QPointF &p) {
    // Every live style field, as the inspector promises for the next
    // annotation drawn with the tool; a highlighter never above 0.4.
    Annotation a = Annotation::make(kind, p, p, m_model.liveStyle());
    a.number = 1;
    if (kind == AnnotationKind::highlighter) a.opacity = std::min(a.opacity, 0.4);
    // Freehand paths get their first point from the update of this same
    // event, like every later one.
    if (kind == AnnotationKind::counter) a.number = m_model.nextCounterNumber();
    m_draft = a;
    m_interaction = Interaction::of(Kind::create);
}

void CanvasController::startCrop(const QPointF &p, const QPointF &v) {
    const auto pending = m_model.pendingCrop();
    if (!pending) {
        logg(LogArea::crop, "draw new selection from " + pointText(p) + QStringLiteral(" \u2014 no selection"));
        m_model.setPendingCrop(QRectF(p, QSizeF(0, 0)));
        Interaction i = Interaction::of(Kind::cropCreate);
        i.anchor = p;
        m_interaction = i;
        return;
    }
    const QRectF rect = *pending;
    auto resize = [&](Handle h, const char *what) {
        logg(LogArea::crop, QString::fromLatin1(what) + CanvasGeometry::handleName(h) + " on " + logDescription(rect));
        Interaction i = Interaction::of(Kind::cropResize);
        i.originalRect = rect;
        i.handle = h;
        m_interaction = i;
    };
    if (const auto h = CanvasHitTesting::nearestHandle(CanvasGeometry::boxHandlePositions(rect), v,
                                                       kCropHandleHitRadius, mapping())) {
        resize(*h, "grab handle ");
    } else if (const auto e = CanvasHitTesting::cropEdgeHit(rect, v, kCropEdgeTolerance, mapping())) {
        resize(*e, "grab edge ");
    } else if (rect.contains(p)) {
        logg(LogArea::crop, "move selection " + logDescription(rect));
        Interaction i = Interaction::of(Kind::cropMove);
        i.originalRect = rect;
        i.grab = p;
        m_interaction = i;
    } else {
        logg(LogArea::crop,
             "draw new selection from " + pointText(p) + QStringLiteral(" \u2014 outside ") + logDescription(rect));
        m_model.setPendingCrop(QRectF(p, QSizeF(0, 0)));
        Interaction i = Interaction::of(Kind::cropCreate);
        i.anchor = p;
        m_interaction = i;
    }
}

void CanvasController::update(const QPointF &p, const QPointF &v) {
    if (!m_interaction) return;
    Interaction &i = *m_interaction;
    switch (i.kind) {
        case Kind::move:
        case Kind::resize: {
            // Nothing changes until the pointer really moves; then the undo
            // checkpoint, once.
            if (!m_pressPoint || v == *m_pressPoint || !annotation(i.id)) return;
            if (!i.checkpointTaken) {
                m_model.beginChange();
                i.checkpointTaken = true;
            }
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
            m_model.updateAnnotation(i.id, [&next](Annotation &a) { a = next; });
            return;
        }
        case Kind::cropCreate:
            m_model.setPendingCrop(clampedToCropBounds(QRectF(i.anchor, p).normalized()));
            return;
        case Kind::cropMove: {
            const QRectF m = i.originalRect.translated(p - i.grab);
            const QRectF b = CropGeometry::bounds(m_model.imageSize());
            const double x = std::min(b.right() - m.width(), std::max(b.left(), m.left()));
            const double y = std::min(b.bottom() - m.height(), std::max(b.top(), m.top()));
            m_model.setPendingCrop(QRectF(x, y, m.width(), m.height()));
            return;
        }
        case Kind::cropResize:
            m_model.setPendingCrop(clampedToCropBounds(CanvasHitTesting::resizedBox(i.originalRect, i.handle, p)));
            return;
        case Kind::create:
            updateDraft(p);
            return;
        case Kind::dismissTextEditing:
            return;
    }
}

void CanvasController::updateDraft(const QPointF &p) {
    if (!m_draft) return;
    if (AnnotationKinds::isFreehand(m_draft->kind)) {
        m_draft->points.append(p);
    } else {
        m_draft->end = p;
    }
}

void CanvasController::release(const QPointF &v) {
    if (!m_pressPoint) return;
    const QPointF p = toImage(v);
    const QPointF moved = v - *m_pressPoint;
    m_pressPoint.reset();
    if (m_model.tool() == EditorTool::eyedropper) {
        m_model.sampleColor(p);
        m_model.copySampledHex();
    } else if (m_interaction) {
        switch (m_interaction->kind) {
            case Kind::cropCreate:
            case Kind::cropMove:
            case Kind::cropResize:
                finishCrop(moved);
                break;
            case Kind::create:
                finishCreate(p, moved);
                break;
            default:
                break;
        }
    }
    m_interaction.reset();
    m_draft.reset();
    Q_EMIT viewChanged();
}

void CanvasController::finishCrop(const QPointF &moved) {
    const bool click = std::abs(moved.x()) < kCropClick && std::abs(moved.y()) < kCropClick;
    if (m_interaction->kind == Kind::cropCreate && click) {
        m_model.setPendingCrop(m_model.cropRect().value_or(m_model.imageRect()));
    } else {
        m_model.setPendingCrop(m_model.normalizedCrop(m_model.pendingCrop().value_or(m_model.imageRect())));
    }
    const auto now = m_model.pendingCrop();
    logg(LogArea::crop, "selection now " + (now ? logDescription(*now) : QStringLiteral("none")) +
                            QStringLiteral(" \u2014 not applied yet"));
}

void CanvasController::finishCreate(const QPointF &p, const QPointF &moved) {
    if (!m_draft) return;
    Annotation a = *m_draft;
    m_draft.reset();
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
            a.end = a.start + QPointF(32, a.fontSize * 1.35);
            a.text.clear();
            m_model.add(a);
            m_model.setTool(EditorTool::select);
            beginTextEditing(m_model.annotations().last().id, false);  // add took the checkpoint
            return;
        case AnnotationKind::counter: {
            const double r = std::max(a.fontSize * 0.9, 14.0);
            a.start = p - QPointF(r, r);
            a.end = p + QPointF(r, r);
            m_model.add(a);
            m_model.setSelectedID(std::nullopt);  // a run of counters leaves nothing selected
            return;
        }
        case AnnotationKind::arrow:
        case AnnotationKind::line:
            break;  // a click makes a zero-length one
    }
    m_model.add(a);
    const EditorTool tool = m_model.tool();
    if (tool != EditorTool::pen && tool != EditorTool::highlighter && tool != EditorTool::counter) {
        m_model.setTool(EditorTool::select);
    }
}

void CanvasController::doubleClick(const QPointF &v) {
    const QPointF p = toImage(v);
    const auto id = hitTest(p);
    if (!id) return;
    const auto hit = annotation(*id);
    if (!hit || hit->kind != AnnotationKind::text) return;
    m_model.setTool(EditorTool::select);
    select(*id);
    beginTextEditing(*id, true);
    Q_EMIT viewChanged();
}

// ---- hover and cursor

void CanvasController::hover(std::optional<QPointF> v) {
    m_hoverPoint = v;
    if (v && m_model.tool() == EditorTool::eyedropper) m_model.sampleColor(toImage(*v));
    Q_EMIT viewChanged();
}

std::optional<Handle> CanvasController::hoveredCropHandle() const {
    if (!isCropping() || !m_hoverPoint || !m_model.pendingCrop()) return std::nullopt;
    const QRectF rect = *m_model.pendingCrop();
    if (const auto h = CanvasHitTesting::nearestHandle(CanvasGeometry::boxHandlePositions(rect), *m_hoverPoint,
                                                       kCropHandleHitRadius, mapping())) {
        return h;
    }
    return CanvasHitTesting::cropEdgeHit(rect, *m_hoverPoint, kCropEdgeTolerance, mapping());
}

CanvasController::Cursor CanvasController::cursor() const {
    if (isCropping()) {
        if (!m_hoverPoint) return Cursor::arrow;
        return hoveredCropHandle() ? Cursor::pointingHand : Cursor::crosshair;
    }
    switch (m_model.tool()) {
        case EditorTool::hand:
            return Cursor::openHand;
        case EditorTool::eyedropper:
            return Cursor::crosshair;
        default:
            return Cursor::arrow;
    }
}

CanvasScene CanvasController::scene() const {
    CanvasScene s;
    s.model = &m_model;
    s.scale = m_scale;
    s.frame = viewRect();
    s.draft = m_draft;
    s.editingTextID = m_editingTextID;
    s.creating = m_interaction && m_interaction->kind == Kind::create;
    if (m_interaction && m_interaction->kind == Kind::cropResize) {
        s.activeCropHandle = m_interaction->handle;
    } else {
        s.activeCropHandle = hoveredCropHandle();
    }
    return s;
}

// ---- text editing

QString CanvasController::text(const QUuid &id) const {
    const auto a = annotation(id);
    return a ? a->text : QString();
}

void CanvasController::setText(const QUuid &id, const QString &text) {
    m_model.updateText(id, text);
}

void CanvasController::beginTextEditing(const QUuid &id, bool snapshot) {
    if (m_editingTextID == id) return;
    if (m_editingTextID) commitTextEditing(true);
    if (snapshot) m_model.beginChange();  // one undo reverts the whole typing
    m_editingTextID = id;
    m_model.setSelectedID(id);
    // Focus once the box exists: the widget builds it on this change.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            if (m_editingTextID != id) return;
            setFocusedText(id);
            Q_EMIT textFocusRequested(id);
        },
        Qt::QueuedConnection);
    Q_EMIT viewChanged();
}

void CanvasController::commitTextEditing(bool deselect) {
    if (m_editingTextID) {
        const QUuid id = *m_editingTextID;
        if (const auto a = annotation(id)) {
            if (a->text.trimmed().isEmpty()) {
                m_model.removeAnnotation(id);  // also clears the selection
            } else {
                m_model.fitTextAnnotation(id);  // the stored text keeps its white space
                if (deselect && m_model.selectedID() == id) m_model.setSelectedID(std::nullopt);
            }
        }
    }
    m_editingTextID.reset();
    m_focusedText.reset();
    Q_EMIT viewChanged();
}

void CanvasController::setFocusedText(std::optional<QUuid> id) {
    const auto lost = m_focusedText;
    if (lost == id) return;
    m_focusedText = id;
    if (lost && m_editingTextID == lost) commitTextEditing(false);
}
