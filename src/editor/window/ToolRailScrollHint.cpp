/*
 * Lays a clickable fade over one end of a scroll area. The scroll bar's range and value signals
 * drive sync, which places the hint and shows or hides it. A click only moves the scroll bar to
 * that end; the resulting value change hides the hint through the same path.
 */
#include "editor/window/ToolRailScrollHint.h"

#include "editor/window/EditorUI.h"
#include "ui/PaintKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractScrollArea>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

// The hint is a child of the scroll area, not of its viewport, so it stays in place while the
// tools scroll beneath it.
ToolRailScrollHint::ToolRailScrollHint(QAbstractScrollArea &rail, End end)
    : QAbstractButton(&rail), m_rail(rail), m_end(end) {
    setObjectName(end == End::bottom ? QStringLiteral("moreToolsBelow") : QStringLiteral("moreToolsAbove"));
    setToolTip(end == End::bottom ? QStringLiteral("More tools below") : QStringLiteral("More tools above"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QScrollBar *bar = rail.verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &ToolRailScrollHint::sync);
    connect(bar, &QScrollBar::valueChanged, this, &ToolRailScrollHint::sync);
    connect(this, &QAbstractButton::clicked, this, [this] {
        QScrollBar *bar = m_rail.verticalScrollBar();
        bar->setValue(m_end == End::bottom ? bar->maximum() : bar->minimum());
    });
    hide();
}

void ToolRailScrollHint::sync() {
    const QWidget *viewport = m_rail.viewport();
    const QRect area(viewport->mapTo(&m_rail, QPoint(0, 0)), viewport->size());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: for a viewport at 0 and
    // 400 high, 399 + 1 - 26 = 374, and the hint covers rows 374 to 399.
    setGeometry(area.x(), m_end == End::bottom ? area.bottom() + 1 - kHeight : area.y(), area.width(), kHeight);
    const QScrollBar *bar = m_rail.verticalScrollBar();
    // When everything fits, minimum, value and maximum are equal and neither end shows a hint.
    const bool more = m_end == End::bottom ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
    setVisible(more);
    if (more) raise();
}

void ToolRailScrollHint::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QColor chrome = EditorUI::chrome();
    // The gradient runs from the inner edge, fully transparent, to the outer edge in solid chrome;
    // for the top end its two points are swapped.
    QLinearGradient fade(0, m_end == End::bottom ? 0 : height(), 0, m_end == End::bottom ? height() : 0);
    fade.setColorAt(0, PaintKit::withAlpha(chrome, 0.0));
    fade.setColorAt(0.45, PaintKit::withAlpha(chrome, 0.92));
    fade.setColorAt(1, chrome);
    p.fillRect(rect(), fade);
    const int side = 12;
    const QColor tint = EditorUI::white(underMouse() ? 0.95 : 0.72);
    QPixmap chevron = SymbolIcon::pixmap(QStringLiteral("chevron.down"), side, tint, devicePixelRatioF());
    if (m_end == End::top) chevron = chevron.transformed(QTransform().rotate(180));
    chevron.setDevicePixelRatio(devicePixelRatioF());
    // The chevron keeps 5 points from the outer edge: y is 26 - 12 - 5 = 9 at the bottom end and 5
    // at the top.
    const qreal y = m_end == End::bottom ? height() - side - 5 : 5;
    p.drawPixmap(QPointF((width() - side) / 2.0, y), chevron);
}
