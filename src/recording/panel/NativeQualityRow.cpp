/*
 * Paints a one-line strip without child widgets: symbol and title run from the left inset, the
 * optional detail ends at the right one. setDetail stores the text and asks for a repaint;
 * detailRect measures it in the same detailFont that paintEvent draws with, so the two must go on
 * sharing that font.
 */
#include "recording/panel/NativeQualityRow.h"

#include "ui/PaintKit.h"
#include "ui/RoundedShape.h"
#include "ui/SymbolIcon.h"
#include "recording/panel/RecorderUI.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kHorizontalInset = 10;
constexpr int kQualitySymbolSide = 12;
constexpr int kQualitySpacing = 8;
const QString kTitle = QStringLiteral("Native resolution");

QFont titleFont(const QFont &base) {
    return PaintKit::pixelFont(base, 12, QFont::DemiBold);
}
QFont detailFont(const QFont &base) {
    return PaintKit::pixelFont(base, 11, QFont::DemiBold, PaintKit::FontFamily::monospaced);
}
}  // namespace

NativeQualityRow::NativeQualityRow(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An absent detail and an empty one count as different. A repaint is enough, because sizeHint does
// not depend on the detail.
void NativeQualityRow::setDetail(const std::optional<QString> &detail) {
    if (detail == m_detail) return;
    m_detail = detail;
    update();
}

QSize NativeQualityRow::sizeHint() const {
    const int text = QFontMetrics(titleFont(font())).height();
    // A title 15 px high gives 25, so 26 wins; one 18 px high gives 28.
    return {200, std::max(26, text + 10)};
}

QRect NativeQualityRow::detailRect() const {
    if (!m_detail) return {};
    const int width = QFontMetrics(detailFont(font())).horizontalAdvance(*m_detail);
    // In a row 200 px wide, a text of 60 px starts at 200 - 10 - 60 = 130.
    return {this->width() - kHorizontalInset - width, 0, width, height()};
}

void NativeQualityRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedShape(QRectF(rect()), 9), PaintKit::textColor(palette(), 0.05));
    int x = kHorizontalInset;
    painter.drawPixmap(
        x, (height() - kQualitySymbolSide) / 2,
        SymbolIcon::pixmap(QStringLiteral("sparkles"), kQualitySymbolSide, RecorderUI::purple(), devicePixelRatioF()));
    x += kQualitySymbolSide + kQualitySpacing;
    painter.setFont(titleFont(font()));
    painter.setPen(PaintKit::textColor(palette(), 0.70));
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, kTitle);
    if (m_detail) {
        painter.setFont(detailFont(font()));
        painter.setPen(RecorderUI::secondary(palette()));
        painter.drawText(detailRect(), Qt::AlignRight | Qt::AlignVCenter, *m_detail);
    }
}
