/*
 * Assembles the editor window around one model and ties the zoom and the shortcuts to the window's
 * life. The zoom control, the shortcuts and the key filter are made first, because the bars and
 * the canvas area built after them take the zoom by reference. Resizing and showing both turn the
 * widget's size into a viewport for the zoom control, which may then refit. Showing also attaches
 * the key filter to the native window; hiding and destruction detach it.
 */
#include "editor/window/EditorView.h"

#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorBottomBar.h"
#include "editor/window/EditorCanvasArea.h"
#include "editor/window/EditorKeyFilter.h"
#include "editor/window/EditorLayout.h"
#include "editor/window/EditorShortcuts.h"
#include "editor/window/EditorToolRail.h"
#include "editor/window/EditorTopBar.h"
#include "editor/window/EditorUI.h"
#include "editor/window/EditorZoomControl.h"
#include "editor/window/StyleBarSlot.h"
#include "ui/WindowRoom.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A one-point separator between the regions.
class Hairline : public QWidget {
public:
    Hairline(Qt::Orientation orientation, QWidget *parent) : QWidget(parent) {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(EditorLayout::kHairline);
        } else {
            setFixedWidth(EditorLayout::kHairline);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), EditorUI::hairline()); }
};

// The canvas stack: the mat, the scrolling canvas, and the style bar over it.
class CanvasStack : public QWidget {
public:
    using QWidget::QWidget;
    // Null until buildCanvasStack sets it, so resizeEvent has to check it.
    StyleBarSlot *slot = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // The slot belongs to no layout, so nothing else would centre it again when the stack's
        // width changes.
        if (slot) slot->place();
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), EditorUI::canvasMat()); }
};

// The inspector's place while no inspector is set: its width and colour.
class EmptyInspector : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), EditorUI::inspector()); }
};

}  // namespace

// m_shortcuts copies two callbacks out of m_actions, so m_actions must stay declared before it in
// the class. `actions` has been moved from by then; the body has to use m_actions too.
EditorView::EditorView(EditorModel &model, EditorActions actions, const EditorViewParts &parts, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_actions(std::move(actions)),
      m_zoom(new EditorZoomControl(model, this)),
      m_shortcuts(new EditorShortcuts(model, {m_actions.onCopyText, m_actions.onClose}, this)),
      m_keys(new EditorKeyFilter(*m_shortcuts, this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new EditorTopBar(model, *m_zoom, m_actions, this);
    column->addWidget(m_topBar);
    column->addWidget(new Hairline(Qt::Horizontal, this));

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    m_rail = new EditorToolRail(model, this);
    middle->addWidget(m_rail);
    middle->addWidget(new Hairline(Qt::Vertical, this));
    // The only item in this row with a stretch factor, so spare width goes to the canvas rather
    // than to the rail or the inspector.
    middle->addWidget(buildCanvasStack(), 1);
    middle->addWidget(new Hairline(Qt::Vertical, this));
    // An empty factory and one that returns null both end in the placeholder. The factory is given
    // no parent: the panel becomes this view's child when the row joins the column below.
    m_properties = parts.propertiesPanel ? parts.propertiesPanel(model, m_actions) : nullptr;
    if (!m_properties) m_properties = new EmptyInspector(this);
    m_properties->setObjectName(QStringLiteral("PropertiesPanel"));
    m_properties->setFixedWidth(EditorLayout::kInspectorWidth);
    middle->addWidget(m_properties);
    column->addLayout(middle, 1);

    column->addWidget(new Hairline(Qt::Horizontal, this));
    m_bottomBar = new EditorBottomBar(model, *m_zoom, this);
    column->addWidget(m_bottomBar);
    // Has to follow buildCanvasStack, which creates m_styleBar. An empty factory leaves the slot
    // without content, and so hidden.
    if (parts.styleBar) m_styleBar->setContent(parts.styleBar(model, m_actions));
}

EditorView::~EditorView() {
    // The filter is a child of this view and is deleted only later, by the base destructor, so it
    // can still be used here.
    m_keys->attach(nullptr);
}

QWidget *EditorView::buildCanvasStack() {
    auto *stack = new CanvasStack(this);
    auto *fill = new QVBoxLayout(stack);
    fill->setContentsMargins(0, 0, 0, 0);
    m_canvasArea = new EditorCanvasArea(m_model, *m_zoom, stack);
    fill->addWidget(m_canvasArea);
    // Created after the canvas area and kept out of the layout: as the later sibling it is stacked
    // on top and floats over the canvas without taking room from it.
    m_styleBar = new StyleBarSlot(m_model, stack);
    stack->slot = m_styleBar;
    return stack;
}

void EditorView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_zoom->setViewport(EditorLayout::viewport(QSizeF(event->size())));
}

void EditorView::attachKeys() {
    QWidget *top = window();
    // A window has no handle until its native window exists; the filter is then given null, the
    // same as when it is detached.
    m_keys->attach(top ? top->windowHandle() : nullptr);
}

void EditorView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // 1168 x 865 at least, but never more than the screen offers.
    if (QScreen *s = screen())
        setMinimumSize(EditorLayout::minimumSize(WindowRoom::forContent(s->availableGeometry().size())));
    // Done here as well as in resizeEvent, so the zoom has a current viewport even when showing
    // the view brings no resize.
    m_zoom->setViewport(EditorLayout::viewport(QSizeF(size())));
    attachKeys();
    m_canvasArea->canvas()->setFocus(Qt::OtherFocusReason);
}

void EditorView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_keys->attach(nullptr);
    m_shortcuts->reset();
}

// A hidden view can skip the parent change, since showEvent attaches the keys at the next show.
// The event still goes on to QWidget in each case.
bool EditorView::event(QEvent *event) {
    // Moved into another window (the shell places the content after making
    // it): follow the native window.
    if (event->type() == QEvent::ParentChange && isVisible()) attachKeys();
    return QWidget::event(event);
}

void EditorView::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), EditorUI::chrome());
}
