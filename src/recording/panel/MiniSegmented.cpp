/*
 * Draws a row of equal segments and turns a click into a write to the bound model. The selected
 * segment is asked of the subclass at each paint and never stored here. Painting and hit testing
 * share one geometry function, so a click lands on the segment seen.
 */
#include "recording/panel/MiniSegmented.h"

#include "ui/PaintKit.h"
#include "ui/RoundedShape.h"
#include "recording/panel/RecorderUI.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kSegmentInset = 2;
constexpr int kSegmentSpacing = 2;
constexpr int kSegmentVerticalPadding = 4;
constexpr int kHorizontalPadding = 9;
}  // namespace

MiniSegmentedBase::MiniSegmentedBase(QStringList labels, QColor brand, QWidget *parent)
    : QWidget(parent), m_labels(std::move(labels)), m_brand(std::move(brand)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize MiniSegmentedBase::sizeHint() const {
    // Every segment as wide as the widest, bold label.
    const QFontMetrics metrics(PaintKit::pixelFont(font(), 11, QFont::Bold));
    int widest = 0;
    for (const QString &label : m_labels) widest = std::max(widest, metrics.horizontalAdvance(label));
    const int n = std::max(1, count());
    // With a widest label of 40, a segment is 40 + 18 = 58 wide, and three of them need 4 + 3 × 58
    // + 2 × 2 = 182.
    const int segment = widest + 2 * kHorizontalPadding;
    return {2 * kSegmentInset + n * segment + (n - 1) * kSegmentSpacing,
            2 * kSegmentInset + metrics.height() + 2 * kSegmentVerticalPadding};
}

QRect MiniSegmentedBase::segmentRect(int index) const {
    const int n = count();
    if (index < 0 || index >= n) return {};
    const double inner = width() - 2 * kSegmentInset - (n - 1) * kSegmentSpacing;
    const double segment = inner / n;
    // Both edges are rounded from the exact position, so rounding errors don't add up along the
    // row. At a width of 100 with three segments, each is 30.67 wide and they span 2 to 33, 35 to
    // 65 and 67 to 98.
    const int left = int(kSegmentInset + index * (segment + kSegmentSpacing) + 0.5);
    const int right = int(kSegmentInset + index * (segment + kSegmentSpacing) + segment + 0.5);
    return {left, kSegmentInset, right - left, height() - 2 * kSegmentInset};
}

int MiniSegmentedBase::segmentAt(const QPoint &pos) const {
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(pos)) return i;
    }
    // The track's rim and the gaps between segments belong to no segment.
    return -1;
}

void MiniSegmentedBase::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedShape(QRectF(rect()), 9), PaintKit::textColor(palette(), 0.06));
    const int selected = selectedIndex();
    for (int i = 0; i < count(); ++i) {
        const QRect box = segmentRect(i);
        const bool on = i == selected;
        if (on) painter.fillPath(roundedShape(QRectF(box), 7), m_brand);
        painter.setFont(PaintKit::pixelFont(font(), 11, on ? QFont::Bold : QFont::Medium));
        painter.setPen(on ? QColor(Qt::white) : PaintKit::textColor(palette(), 0.72));
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_labels.at(i));
    }
}

void MiniSegmentedBase::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
}

void MiniSegmentedBase::mouseReleaseEvent(QMouseEvent *event) {
    // Any release clears the press, so a stale one can't pair with a later release.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0) return;
    // Sliding off the pressed segment before letting go cancels the click.
    if (segmentAt(event->position().toPoint()) != pressed) return;
    // The write precedes the signal, so listeners run after the binding was set. Clicking the
    // segment already selected writes and signals again.
    write(pressed);
    update();
    Q_EMIT chosen(pressed);
}
