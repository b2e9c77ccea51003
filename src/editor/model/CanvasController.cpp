/*
 * Turns pointer input in view points into work for the gesture objects and the text session. A
 * press stores its point and runs through the same path as a drag: convert to image points, start
 * an interaction if there is none, then update it. The kind kept in m_interaction picks the
 * gesture for later moves, and release() finishes and clears it. The eyedropper goes around this
 * and samples directly. scene() gathers the resulting state for the renderer, which viewChanged()
 * asks to repaint.
 */
#include "editor/model/CanvasController.h"

#include "editor/model/CanvasHitTesting.h"
#include "editor/model/EditorModel.h"

#include <cmath>

using CanvasGeometry::Handle;
using Kind = CanvasInteraction::Kind;

// m_draw is handed m_text, which works because the class declares m_text first; member order
// decides construction order here.
CanvasController::CanvasController(EditorModel &model, QObject *parent)
    : QObject(parent), m_model(model), m_text(model), m_edit(model), m_draw(model, m_text), m_crop(model) {
    m_scale = model.zoom();
    connect(&m_text, &TextEditSession::changed, this, &CanvasController::viewChanged);
    connect(&m_text, &TextEditSession::textFocusRequested, this, &CanvasController::textFocusRequested);
}

void CanvasController::setScale(double scale) {
    // Zero, negative and non-finite scales are refused because toImage() divides by the scale. An
    // unchanged scale returns early and causes no repaint.
    if (!std::isfinite(scale) || scale <= 0 || scale == m_scale) return;
    m_scale = scale;
    Q_EMIT viewChanged();
}

bool CanvasController::isCropping() const {
    return m_model.tool() == EditorTool::crop;
}

QRectF CanvasController::viewRect() const {
    // The false asks for the on-screen frame, which under the crop tool is wider than the applied
    // crop.
    return CanvasRenderer::viewRect(m_model, false);
}

CanvasGeometry::ViewMapping CanvasController::mapping() const {
    // Built anew on each call, so it follows a change of tool or crop at once. With scale 2 and a
    // frame starting at (100, 50), view point (40, 20) is image point (120, 60).
    return CanvasGeometry::ViewMapping{m_scale, viewRect().topLeft()};
}

std::optional<QUuid> CanvasController::hitTest(const QPointF &p) const {
    return CanvasHitTesting::hitTest(m_model.annotations(), p);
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
    if (const auto editing = m_text.editingTextID(); editing && !m_interaction) {
        const auto open = m_model.annotationList().find(*editing);
        // An annotation that no longer exists counts as a press outside it.
        if (!open || !open->boundingRect().contains(p)) {
            m_text.commit(true);
            // Occupying m_interaction keeps later moves of this drag away from start(), so the
            // press that closes the box does not also draw or select.
            m_interaction = Interaction::of(Kind::dismissTextEditing);
            Q_EMIT viewChanged();
            return;
        }
    }
    // No interaction is kept for the eyedropper; every move of the drag samples again.
    if (m_model.tool() == EditorTool::eyedropper) {
        m_model.eyedropper().sampleColor(p);
        return;
    }
    // The press point is both the start and the first update of the interaction.
    if (!m_interaction) start(p, v);
    update(p, v);
    Q_EMIT viewChanged();
}

void CanvasController::start(const QPointF &p, const QPointF &v) {
    if (isCropping()) {
        m_interaction = m_crop.start(p, v, mapping());
    } else if (m_model.tool() == EditorTool::select) {
        // A tool with neither a gesture nor an annotation kind leaves m_interaction empty, and
        // update() then returns at once.
        m_interaction = m_edit.start(p, v, mapping());
    } else if (const auto kind = EditorTools::kind(m_model.tool())) {
        m_draw.start(*kind, p);
        m_interaction = Interaction::of(Kind::create);
    }
}

void CanvasController::update(const QPointF &p, const QPointF &v) {
    if (!m_interaction) return;
    switch (m_interaction->kind) {
        case Kind::move:
        case Kind::resize:
            if (m_pressPoint) m_edit.update(*m_interaction, p, v, *m_pressPoint);
            return;
        case Kind::cropCreate:
        case Kind::cropMove:
        case Kind::cropResize:
            m_crop.update(*m_interaction, p);
            return;
        case Kind::create:
            m_draw.update(p);
            return;
        case Kind::dismissTextEditing:
            return;
    }
}

void CanvasController::release(const QPointF &v) {
    if (!m_pressPoint) return;
    const QPointF p = toImage(v);
    // Taken before the press point is cleared. It stays in view points, so telling a click from a
    // drag does not depend on the zoom.
    const QPointF moved = v - *m_pressPoint;
    m_pressPoint.reset();
    if (m_model.tool() == EditorTool::eyedropper) {
        m_model.eyedropper().sampleColor(p);
        m_model.eyedropper().copySampledHex();
    } else if (m_interaction) {
        switch (m_interaction->kind) {
            case Kind::cropCreate:
            case Kind::cropMove:
            case Kind::cropResize:
                m_crop.finish(*m_interaction, moved);
                break;
            case Kind::create:
                m_draw.finish(p, moved);
                break;
            // Move and resize did their work in update() and need no finishing step here.
            default:
                break;
        }
    }
    m_interaction.reset();
    // Runs after every handled release, whatever the interaction was.
    m_draw.cancel();
    Q_EMIT viewChanged();
}

void CanvasController::doubleClick(const QPointF &v) {
    const auto id = hitTest(toImage(v));
    if (!id) return;
    const auto hit = m_model.annotationList().find(*id);
    // The topmost hit alone counts: a shape lying over a text makes the double-click do nothing.
    if (!hit || hit->kind != AnnotationKind::text) return;
    m_model.setTool(EditorTool::select);
    m_edit.select(*id);
    m_text.begin(*id, true);
    Q_EMIT viewChanged();
}

// ---- hover and cursor

void CanvasController::hover(std::optional<QPointF> v) {
    // An empty point is stored as well, so a highlighted crop handle goes back to normal when the
    // pointer leaves.
    m_hoverPoint = v;
    if (v && m_model.tool() == EditorTool::eyedropper) m_model.eyedropper().sampleColor(toImage(*v));
    Q_EMIT viewChanged();
}

std::optional<Handle> CanvasController::hoveredCropHandle() const {
    if (!isCropping() || !m_hoverPoint) return std::nullopt;
    return m_crop.handleAt(*m_hoverPoint, mapping());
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
    s.draft = m_draw.draft();
    s.editingTextID = m_text.editingTextID();
    s.creating = m_interaction && m_interaction->kind == Kind::create;
    // drag() does not update the hover point, so during a resize the emphasized handle comes from
    // the interaction.
    if (m_interaction && m_interaction->kind == Kind::cropResize) {
        s.activeCropHandle = m_interaction->handle;
    } else {
        s.activeCropHandle = hoveredCropHandle();
    }
    return s;
}
