/*
 * Turns model and controller signals into repaints of the areas they affect, and mouse events into
 * press, drag, hover and release calls on the controller. It keeps copies of what was last shown
 * (annotations, selection, draft, crop handle, typed text), compares them with the current state
 * to find the area to repaint, and then brings the copies up to date. Tool, crop and zoom changes
 * resize the widget if needed and repaint it whole. A text annotation being typed is shown in a
 * child field laid over its box, filled from the model and written back through the controller.
 */
#include "editor/model/EditorCanvas.h"

#include <QHideEvent>

#include "editor/model/AnnotationPainter.h"
#include "editor/model/EditorFont.h"
#include "editor/model/EditorModel.h"
#include "editor/model/InlineTextField.h"
#include "editor/model/StyleLimits.h"
#include "editor/model/TextBoxFitter.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Room around a changed area for the selection outline and handles.
constexpr double kChromeMargin = 14;

// What a change of the draft repaints: a freehand stroke that only grew needs
// its new segments; anything else its old and new areas.
QRectF draftChange(const std::optional<Annotation> &before, const std::optional<Annotation> &after,
                   const QSizeF &imageSize) {
    // Growth is recognised by the same id and by the old last point still standing at its old
    // index; the points before it are not compared. The size check keeps last() off an empty list.
    if (before && after && before->id == after->id && AnnotationKinds::isFreehand(after->kind) &&
        !after->style.shadow && before->points.size() >= 1 && after->points.size() > before->points.size() &&
        after->points[before->points.size() - 1] == before->points.last()) {
        // The tail begins at the old last point, so the segment joining old and new is covered:
        // growing from 10 to 12 points takes mid(9), which is three points and two new segments.
        Annotation tail = *after;
        tail.points = after->points.mid(before->points.size() - 1);
        return CanvasGeometry::reachedBounds(tail, imageSize);
    }
    // Both areas are needed so that a draft that moved or ended is also erased where it was. With
    // one side missing, the other's area is used alone.
    QRectF area;
    if (before) area = CanvasGeometry::reachedBounds(*before, imageSize);
    if (after) area = area.united(CanvasGeometry::reachedBounds(*after, imageSize));
    return area;
}

}  // namespace

EditorCanvas::EditorCanvas(EditorModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_controller(model), m_field(new InlineTextField(this)) {
    // Without tracking, Qt reports moves only while a button is held, and the controller would get
    // no hover positions.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // Qt does not clear the background for such a widget, so paintEvent() has to fill the whole
    // dirty area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_field->hide();
    m_shown = model.annotations();

    connect(&model.annotationList(), &AnnotationList::annotationsChanged, this, &EditorCanvas::annotationsChanged);
    connect(&model.annotationList(), &AnnotationList::selectionChanged, this, &EditorCanvas::selectionChanged);
    m_caches.annotations.setOnLayersReady([this] { update(); });
    m_caches.layers.setOnReady([this] {
        update();
        Q_EMIT layersReady();
    });
    // The slot is not told which patches changed, so the area of every redaction is repainted.
    connect(&model.redactions(), &RedactionStore::patchesChanged, this, [this] {
        m_caches.layers.patchesChanged();
        for (const Annotation &a : m_model.annotations()) {
            if (AnnotationKinds::isRedaction(a.kind)) updateImageArea(a.boundingRect());
        }
    });
    auto whole = [this] {
        syncGeometry();
        syncTextField();
        syncCursor();
        update();
    };
    connect(&model, &EditorModel::toolChanged, this, whole);
    connect(&model.crop(), &CropState::cropRectChanged, this, whole);
    connect(&model.crop(), &CropState::pendingCropChanged, this, whole);
    connect(&model, &EditorModel::zoomChanged, this, [this, whole] {
        // The controller needs the new scale first: sizeHint() and the placing of the text field,
        // both run by whole(), read it from there.
        m_controller.setScale(m_model.zoom());
        // Drawn for the old zoom; a shadow's images stay to stand in, scaled,
        // while it is blurred again.
        m_caches.annotations.zoomChanged();
        whole();
    });
    connect(&m_controller, &CanvasController::viewChanged, this, &EditorCanvas::viewChanged);
    connect(&m_controller, &CanvasController::textFocusRequested, this, [this] {
        if (m_field->isVisible()) m_field->setFocus(Qt::OtherFocusReason);
    });

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        // syncTextField() also sets the field's text, which emits textChanged; the flag keeps that
        // from being written back as if it had been typed.
        if (m_syncingField || !m_controller.textEditing().editingTextID()) return;
        m_controller.textEditing().setText(*m_controller.textEditing().editingTextID(), m_field->toPlainText());
    });
    connect(m_field, &InlineTextField::submitted, this, [this] { m_controller.textEditing().commit(true); });
    connect(m_field, &InlineTextField::cancelled, this, [this] { m_controller.textEditing().commit(false); });
    connect(m_field, &InlineTextField::focusGained, this, [this] {
        if (m_controller.textEditing().editingTextID())
            m_controller.textEditing().setFocusedText(m_controller.textEditing().editingTextID());
    });
    connect(m_field, &InlineTextField::focusLost, this,
            [this] { m_controller.textEditing().setFocusedText(std::nullopt); });
    syncGeometry();
    syncCursor();
}

EditorCanvas::~EditorCanvas() {
    // The field goes first, without telling the controller: as a child it
    // would otherwise lose the focus after the controller is gone.
    disconnect(m_field, nullptr, this, nullptr);
    delete m_field;
}

QSize EditorCanvas::sizeHint() const {
    const QSizeF size = m_controller.viewRect().size() * m_controller.scale();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void EditorCanvas::syncGeometry() {
    const QSize size = sizeHint();
    if (size != this->size()) {
        setFixedSize(size);
        updateGeometry();
    }
}

bool EditorCanvas::pointerEnabled() const {
    return m_model.tool() != EditorTool::hand;
}

// ---- painting

void EditorCanvas::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Off the screen for good (not minimised): background drawing of the
    // layers stops now rather than running on until the program ends.
    if (!event->spontaneous()) m_caches.layers.stop();
}

void EditorCanvas::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QRectF dirty = event->rect();
    // Under a transparent image the widget shows the window's colour.
    painter.fillRect(dirty, palette().window());
    CanvasScene scene = m_controller.scene();
    // The dirty area may be a small piece of the widget, while shownArea gives the renderer all
    // that is on screen. A widget rendered while hidden has an empty visible region, and the scene
    // then keeps the value it came with.
    const QRect shown = visibleRegion().boundingRect();
    if (!shown.isEmpty()) scene.shownArea = QRectF(shown);
    CanvasRenderer::paint(painter, scene, dirty, &m_caches);
    paintLiveTextBackground(painter);
}

// Runs after the scene is painted. Qt paints child widgets over their parent, so the text in the
// field still comes out above this background.
void EditorCanvas::paintLiveTextBackground(QPainter &painter) {
    const auto id = m_controller.textEditing().editingTextID();
    if (!id) return;
    for (const Annotation &a : m_model.annotations()) {
        if (a.id != *id || !a.style.textBackground) continue;
        // The background the drawing pass leaves out while the text is typed.
        const QRectF r = m_controller.mapping().toView(a.boundingRect());
        QColor color = a.style.textBackground->toQColor();
        // The background's own alpha and the annotation's opacity multiply: 0.5 and 0.8 give 0.4.
        color.setAlphaF(
            float(StyleLimits::unitComponent(a.style.textBackground->a) * StyleLimits::opacity(a.style.opacity)));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The rectangle is already in view coordinates, so the radius, held in image points, has
        // to be scaled to match.
        painter.drawPath(CanvasGeometry::continuousRoundedRect(
            r, AnnotationPainter::textBackgroundRadius(a) * m_controller.scale()));
        return;
    }
}

void EditorCanvas::updateImageArea(const QRectF &area) {
    // A null area means nothing to repaint; without this return the margins would turn it into a
    // needless 28 by 28 repaint.
    if (area.isNull()) return;
    const QRectF view = m_controller.mapping().toView(area);
    // The margin is added after mapping, so the room for handles stays the same at every zoom.
    // toAlignedRect() rounds outwards, which keeps partly covered pixels in the repaint.
    update(view.adjusted(-kChromeMargin, -kChromeMargin, kChromeMargin, kChromeMargin).toAlignedRect());
}

void EditorCanvas::annotationsChanged() {
    const QList<Annotation> &now = m_model.annotations();
    // Compared before m_shown is replaced, since the old list is the only record of where removed
    // or moved annotations were drawn.
    updateImageArea(CanvasGeometry::changedArea(m_shown, now, m_model.imageSize()));
    m_shown = now;
    syncTextField();
}

void EditorCanvas::selectionChanged() {
    auto bounds = [this](const std::optional<QUuid> &id) -> std::optional<QRectF> {
        if (!id) return std::nullopt;
        for (const Annotation &a : m_model.annotations()) {
            if (a.id == *id) return CanvasGeometry::reachedBounds(a, m_model.imageSize());
        }
        // An id no longer in the list gives no area, so this handler repaints nothing for a
        // selection whose annotation is gone.
        return std::nullopt;
    };
    if (const auto old = bounds(m_shownSelection)) updateImageArea(*old);
    m_shownSelection = m_model.selectedID();
    if (const auto now = bounds(m_shownSelection)) updateImageArea(*now);
}

void EditorCanvas::viewChanged() {
    const auto &draft = m_controller.draft();
    // Also entered when only the old draft exists, so that a finished or dropped draft is erased.
    if (m_shownDraft || draft) {
        updateImageArea(draftChange(m_shownDraft, draft, m_model.imageSize()));
        m_shownDraft = draft;
    }
    const auto handle = m_controller.scene().activeCropHandle;
    if (handle != m_shownCropHandle) {
        m_shownCropHandle = handle;
        update();  // the crop chrome
    }
    if (m_controller.textEditing().editingTextID() != m_shownEditing) {
        // The drawing pass leaves the typed annotation to the box, and takes it back.
        for (const Annotation &a : m_model.annotations()) {
            // Matching both ids covers a switch from one text to another. Either may be empty when
            // editing begins or ends, and an empty optional equals no id.
            if (a.id == m_shownEditing || a.id == m_controller.textEditing().editingTextID()) {
                updateImageArea(CanvasGeometry::reachedBounds(a, m_model.imageSize()));
            }
        }
        m_shownEditing = m_controller.textEditing().editingTextID();
    }
    syncTextField();
    syncCursor();
}

// ---- pointer

void EditorCanvas::mousePressEvent(QMouseEvent *event) {
    if (!pointerEnabled() || event->button() != Qt::LeftButton) {
        // Qt passes an ignored mouse event on to the parent widget, which is how the hand tool's
        // presses get past the canvas.
        event->ignore();
        return;
    }
    m_pressed = true;
    m_controller.press(event->position());
}

void EditorCanvas::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt's second press of a double-click: still an ordinary press; the
    // double-click rule follows its release.
    if (!pointerEnabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_doubleClicked = true;
    m_controller.press(event->position());
}

void EditorCanvas::mouseMoveEvent(QMouseEvent *event) {
    if (!pointerEnabled()) {
        event->ignore();
        return;
    }
    if (m_pressed) {
        m_controller.drag(event->position());
    } else {
        m_controller.hover(event->position());
    }
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent *event) {
    // Tests m_pressed rather than the tool, so a press the controller has seen still gets its
    // release if the tool became the hand meanwhile.
    if (!m_pressed || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = false;
    m_controller.release(event->position());
    // Qt sends press, release, double-click, release, so the controller sees two complete press
    // and release pairs before doubleClick().
    if (m_doubleClicked) {
        m_doubleClicked = false;
        m_controller.doubleClick(event->position());
    }
}

void EditorCanvas::leaveEvent(QEvent *event) {
    m_controller.hover(std::nullopt);
    QWidget::leaveEvent(event);
}

void EditorCanvas::syncCursor() {
    switch (m_controller.cursor()) {
        case CanvasController::Cursor::arrow:
            setCursor(Qt::ArrowCursor);
            break;
        case CanvasController::Cursor::openHand:
            setCursor(Qt::OpenHandCursor);
            break;
        case CanvasController::Cursor::pointingHand:
            setCursor(Qt::PointingHandCursor);
            break;
        case CanvasController::Cursor::crosshair:
            setCursor(Qt::CrossCursor);
            break;
    }
}

// ---- the text box

void EditorCanvas::syncTextField() {
    const auto id = m_controller.textEditing().editingTextID();
    std::optional<Annotation> editing;
    if (id) {
        for (const Annotation &a : m_model.annotations()) {
            if (a.id == *id) editing = a;
        }
    }
    if (!editing) {
        if (m_field->isVisible()) {
            m_field->hide();
            if (m_field->hasFocus()) setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const Annotation &a = *editing;
    const double scale = m_controller.scale();
    const QRectF r = a.boundingRect();
    // As wide as the box may grow, its text starting the box's inset in.
    const double widest = std::min(std::max(m_model.imageSize().width() - a.start.x() - 24, 80.0), 720.0);
    const double inset = AnnotationPainter::textInset(a);
    // The field lays text out in view units while the annotation is sized in image points, hence
    // the scale in the font size.
    const QFont font = EditorFont::fontForDevice(a.style.fontName, StyleLimits::fontSize(a.style.fontSize) * scale,
                                                 a.style.bold, this);
    const QFontMetricsF metrics(font, this);
    const double boxHeight = std::max(r.height() * scale, 1.0);
    const double width = widest * scale;
    // Half the width is added here and taken off again for topLeft, which puts the field's left
    // edge at the box's left edge plus the inset.
    const QPointF centre = m_controller.mapping().toView(QPointF(r.left() + inset + widest / 2, r.center().y()));

    m_syncingField = true;
    if (m_field->font() != font) m_field->setFont(font);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, AnnotationPainter::strokeColor(a));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    // The width first, so the text wraps as it will be shown.
    if (int(std::round(width)) != m_field->width()) m_field->resize(int(std::round(width)), m_field->height());
    // Set only when it differs: setPlainText() resets the cursor and the field's own undo history,
    // which would disturb typing at each keystroke.
    if (m_field->toPlainText() != a.text) {
        m_field->setPlainText(a.text);
        m_field->moveCursor(QTextCursor::End);
    }
    // The text is centred in the box: the field's first line starts where
    // the drawn text would. The field shows one to eight lines of it and
    // scrolls past that.
    const int textLines = m_field->textLineCount();
    const int shown = InlineTextField::visibleLineCount(textLines);
    // The spare height is split evenly: a box 100 high with two lines of 20 starts its text 30
    // down, and the field becomes 71 high. Text taller than the box starts at 0.
    const double top = std::max(0.0, (boxHeight - textLines * metrics.lineSpacing()) / 2);
    const double height = std::ceil(top + shown * metrics.lineSpacing()) + 1;
    m_field->setTopMargin(int(std::round(top)));
    const QPointF topLeft(centre.x() - width / 2, centre.y() - boxHeight / 2);
    m_field->setGeometry(QRectF(topLeft, QSizeF(width, height)).toAlignedRect());
    m_field->ensureCursorVisible();
    m_syncingField = false;
    // Shown last, so the field first appears with its text and place already set.
    if (!m_field->isVisible()) m_field->show();
}
