/*
 * Paints a round button whose fill and icon both follow the hover amount of its base class, so one
 * paint routine covers the resting, fading and hovered looks.
 */
#include "editor/window/CloseButton.h"

#include "ui/SymbolIcon.h"
#include "editor/window/EditorUI.h"

#include <QPainter>

CloseButton::CloseButton(QWidget *parent) : ChromeButton(parent) {
    setToolTip(QStringLiteral("Close (Esc)"));
    setAccessibleName(QStringLiteral("Close"));
    setFixedSize(30, 30);
}

void CloseButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = hoverAmount();
    const QColor away = EditorUI::white(0.1);
    const QColor over = QColor::fromRgbF(0.9f, 0.3f, 0.28f);
    QColor fill;
    // Red, green and blue each move linearly with h: 0 gives `away`, 1 gives `over`, 0.5 the
    // midpoint.
    fill.setRgbF(float(away.redF() + (over.redF() - away.redF()) * h),
                 float(away.greenF() + (over.greenF() - away.greenF()) * h),
                 float(away.blueF() + (over.blueF() - away.blueF()) * h), float(mix(away.alphaF(), 1.0)));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    const int side = 12;
    const QPixmap icon =
        SymbolIcon::pixmap(QStringLiteral("xmark"), side, EditorUI::white(mix(0.8, 1.0)), devicePixelRatioF());
    // Centres the icon: (30 - 12) / 2 leaves 9 on each side.
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), icon);
}
