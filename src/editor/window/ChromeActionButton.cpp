/*
 * Paints a labelled button in layers: background, hover veil, symbol, title. The size is measured
 * once from the title and font, and painting uses the same spacing constants, so the title gets
 * exactly the width measured for it.
 */
#include "editor/window/ChromeActionButton.h"

#include "ui/PaintKit.h"
#include "core/Brand.h"
#include "ui/SymbolIcon.h"
#include "editor/window/EditorUI.h"

#include <QPainter>

namespace {

constexpr int kIcon = 14;
constexpr int kSpacing = 6;
constexpr int kPadding = 12;

QFont titleFont(const QFont &base) {
    return PaintKit::pixelFont(base, 12, QFont::DemiBold);
}

}  // namespace

ChromeActionButton::ChromeActionButton(const QString &title, const QString &icon, const QColor &tint, bool prominent,
                                       QWidget *parent)
    : ChromeButton(parent), m_icon(icon), m_tint(tint), m_prominent(prominent) {
    setText(title);
    setFont(titleFont(font()));
    // Must come after setText() and setFont(), since sizeHint() measures both. The size is fixed
    // here, so a later change of title or font would not resize the button.
    setFixedSize(sizeHint());
}

QSize ChromeActionButton::sizeHint() const {
    const int title = QFontMetrics(font()).horizontalAdvance(text());
    // A title 40 pixels wide gives 12 + 14 + 6 + 40 + 12 = 84.
    return {kPadding + kIcon + kSpacing + title + kPadding, 30};
}

void ChromeActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    if (m_prominent) {
        p.setBrush(Brand::gradient(r));
    } else {
        p.setBrush(m_tint);
    }
    p.drawRoundedRect(r, 8, 8);
    // The veil goes over the background but under the symbol and title, so these stay fully white.
    // Halfway through the fade a prominent button passes 0.07, another 0.05.
    p.setBrush(EditorUI::white((m_prominent ? 0.14 : 0.1) * hoverAmount()));
    p.drawRoundedRect(r, 8, 8);

    const QPixmap icon = SymbolIcon::pixmap(m_icon, kIcon, Qt::white, devicePixelRatioF());
    p.drawPixmap(QPointF(kPadding, (height() - kIcon) / 2.0), icon);
    p.setPen(Qt::white);
    // For a button 84 wide the title starts at 32 and gets 84 - 24 - 14 - 6 = 40 pixels.
    p.drawText(QRectF(kPadding + kIcon + kSpacing, 0, width() - kPadding * 2 - kIcon - kSpacing, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}
