#include "editor/window/EditorCanvasArea.h"

#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorLayout.h"
#include "editor/window/EditorUI.h"
#include "editor/window/EditorZoomControl.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// The light mat the canvas lies on, with the canvas's soft shadow.
//
// It paints every pixel, but is not marked opaque: the style bar floats over
// it. When the canvas moves (the window grew and it stays centred), Qt shifts
// its pixels and then repaints an opaque parent's dirty area as if nothing
// lay above it, so the mat covered the bar, whole or up to its first swatch.
class CanvasStage : public QWidget {
public:
    explicit CanvasStage(QWidget *parent) : QWidget(parent) {}
    QWidget *canvas = nullptr;

    void watch(QWidget *shown) {
        canvas = shown;
        canvas->installEventFilter(this);
    }

protected:
    // The shadow lies outside the canvas: when the canvas moves or changes
    // size (a resized window, a zoom) Qt repaints only the canvas's old and
    // new rectangles, which would leave the old shadow on the mat.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == canvas && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) update();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        update();
    }

    void paintEvent(QPaintEvent *event) override {
        QPainter p(this);
        p.fillRect(event->rect(), EditorUI::canvasMat());
        if (!canvas) return;
        // A shadow of black at 0.6 spread over 30 points, 12 below: a few
        // widening veils, cheap at any image size.
        const QRectF r = QRectF(canvas->geometry()).translated(0, 12);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Veils from the outer edge in, each a little darker: the shadow
        // fades out over its radius.
        constexpr int kSteps = 10;
        for (int i = kSteps; i >= 1; --i) {
            const double grow = 30.0 * i / kSteps;
            p.setBrush(QColor(0, 0, 0, int(255 * 0.6 * 0.35 / kSteps)));
            p.drawRoundedRect(r.adjusted(-grow, -grow, grow, grow), grow, grow);
        }
    }
};

}  // namespace

EditorCanvasArea::EditorCanvasArea(EditorModel &model, EditorZoomControl &zoom, QWidget *parent)
    : QScrollArea(parent), m_model(model), m_zoom(zoom), m_canvas(new EditorCanvas(model)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setAlignment(Qt::AlignCenter);
    auto *stage = new CanvasStage(this);
    stage->watch(m_canvas);
    auto *layout = new QGridLayout(stage);
    layout->setContentsMargins(EditorLayout::kCanvasInsetX, EditorLayout::kCanvasInsetY, EditorLayout::kCanvasInsetX,
                               EditorLayout::kCanvasInsetY);
    layout->addWidget(m_canvas, 0, 0, Qt::AlignCenter);
    setWidget(stage);
    // The scroll area fills its widget's background, which makes the stage
    // opaque to Qt all the same (see CanvasStage).
    stage->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The hand tool's drag reaches the stage (the canvas ignores the pointer then).
    stage->installEventFilter(this);

    connect(&model, &EditorModel::zoomChanged, this, &EditorCanvasArea::syncScrollBars);
    connect(&model, &EditorModel::toolChanged, this, [this] {
        syncScrollBars();
        if (widget()) widget()->setCursor(m_model.tool() == EditorTool::hand ? Qt::OpenHandCursor : Qt::ArrowCursor);
    });
    connect(&model.crop(), &CropState::cropRectChanged, this, &EditorCanvasArea::syncScrollBars);
    connect(&zoom, &EditorZoomControl::userSetZoomChanged, this, &EditorCanvasArea::syncScrollBars);
    syncScrollBars();
}

void EditorCanvasArea::syncScrollBars() {
    // Scroll bars only while the image is zoomed past the fit.
    const Qt::ScrollBarPolicy policy =
        m_zoom.fitScale() < m_model.zoom() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void EditorCanvasArea::panTo(const QPoint &start, const QPoint &translation) {
    horizontalScrollBar()->setValue(start.x() - translation.x());
    verticalScrollBar()->setValue(start.y() - translation.y());
}

bool EditorCanvasArea::handPan(QEvent *event) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_model.tool() != EditorTool::hand || mouse->button() != Qt::LeftButton) return false;
            m_panStart = scroll;
            m_panPress = mouse->globalPosition().toPoint();
            widget()->setCursor(Qt::ClosedHandCursor);
            return true;
        case QEvent::MouseMove:
            if (!m_panStart) return false;
            if (m_model.tool() != EditorTool::hand) return false;
            panTo(*m_panStart, mouse->globalPosition().toPoint() - m_panPress);
            return true;
        case QEvent::MouseButtonRelease:
            if (!m_panStart) return false;
            m_panStart.reset();
            widget()->setCursor(m_model.tool() == EditorTool::hand ? Qt::OpenHandCursor : Qt::ArrowCursor);
            return true;
        default:
            return false;
    }
}

bool EditorCanvasArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == widget()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease:
                return handPan(event);
            default:
                break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

bool EditorCanvasArea::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        // Touchpad pinches arrive as native zoom gestures with the change
        // since the previous step; the pinch multiplies the zoom at its start
        // by the product of the steps.
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
            case Qt::BeginNativeGesture:
                m_pinchTotal = 1.0;
                return true;
            case Qt::ZoomNativeGesture:
                m_pinchTotal *= 1.0 + gesture->value();
                m_zoom.pinchChanged(m_pinchTotal);
                return true;
            case Qt::EndNativeGesture:
                m_pinchTotal = 1.0;
                m_zoom.pinchEnded();
                return true;
            default:
                break;
        }
    }
    return QScrollArea::viewportEvent(event);
}
