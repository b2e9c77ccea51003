/*
 * Draws the three segments and turns a left press and release on the same one into a write through
 * the binding. The selected scope lives in the binding: painting reads it, compares it with the
 * scope painted last and starts the slide when the two differ, so a change made elsewhere slides
 * as well once a repaint comes. The animation itself only advances a progress value and asks for
 * repaints, and the highlight's place is worked out from that value.
 */
#include "recording/panel/ScopeSelector.h"

#include "ui/PaintKit.h"
#include "ui/RoundedShape.h"
#include "ui/SymbolIcon.h"
#include "recording/panel/RecorderUI.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace {
constexpr int kScopeInset = 3;
constexpr int kScopeSpacing = 3;
constexpr int kScopeSymbolSide = 15;
constexpr int kLabelGap = 3;
constexpr int kScopeVerticalPadding = 7;
// Drawing and hit-testing walk this list, but segmentRect uses the enum's integer value as the
// column, so the values must stay 0, 1 and 2 from left to right.
constexpr std::array<RecordingScope, 3> kScopes{RecordingScope::screen, RecordingScope::window, RecordingScope::area};
}  // namespace

ScopeSelector::ScopeSelector(Binding<RecordingScope> selection, QColor brand, QWidget *parent)
    : QWidget(parent), m_selection(std::move(selection)), m_brand(std::move(brand)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_slide.setDuration(kSlideMs);
    m_slide.setEasingCurve(QEasingCurve::OutQuad);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

QString ScopeSelector::symbol(RecordingScope scope) {
    switch (scope) {
        case RecordingScope::window:
            return QStringLiteral("macwindow");
        case RecordingScope::area:
            return QStringLiteral("crop");
        case RecordingScope::screen:
            break;
    }
    return QStringLiteral("display");
}

QSize ScopeSelector::sizeHint() const {
    // Bold is the selected label's font, and paintEvent takes the label height from it too, so the
    // two must be changed together.
    const QFontMetrics metrics(PaintKit::pixelFont(font(), 10, QFont::Bold));
    return {300, 2 * kScopeInset + 2 * kScopeVerticalPadding + kScopeSymbolSide + kLabelGap + metrics.height()};
}

QSize ScopeSelector::minimumSizeHint() const {
    return {180, sizeHint().height()};
}

QRect ScopeSelector::segmentRect(RecordingScope scope) const {
    const int index = int(scope);
    const double segment = (width() - 2 * kScopeInset - 2 * kScopeSpacing) / 3.0;
    // Both edges are rounded from the exact position instead of adding up rounded widths, so no
    // error builds up along the row. At width 301 a segment is 96.33 wide: the columns start at 3,
    // 102 and 202 and are 96, 97 and 96 wide.
    const int left = int(kScopeInset + index * (segment + kScopeSpacing) + 0.5);
    const int right = int(kScopeInset + index * (segment + kScopeSpacing) + segment + 0.5);
    return {left, kScopeInset, right - left, height() - 2 * kScopeInset};
}

int ScopeSelector::segmentAt(const QPoint &pos) const {
    for (RecordingScope scope : kScopes) {
        if (segmentRect(scope).contains(pos)) return int(scope);
    }
    // The inset and the gaps between segments belong to no scope.
    return -1;
}

QRectF ScopeSelector::highlightRect() const {
    const QRectF to = segmentRect(m_selection.get());
    // A negative origin means that no slide has begun yet.
    if (m_slideFrom < 0 || m_progress >= 1) return to;
    const QRectF from = segmentRect(RecordingScope(m_slideFrom));
    return {from.x() + (to.x() - from.x()) * m_progress, to.y(),
            from.width() + (to.width() - from.width()) * m_progress, to.height()};
}

void ScopeSelector::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedShape(QRectF(rect()), 11), PaintKit::textColor(palette(), 0.06));
    const RecordingScope selected = m_selection.get();
    // The model may change under us (the status menu, a test): start the
    // slide from wherever the highlight was drawn last.
    if (m_lastSelected >= 0 && m_lastSelected != int(selected) && m_slide.state() != QAbstractAnimation::Running) {
        // The first paint does not come here, as m_lastSelected is still -1. A change during a
        // running slide does not restart it: the highlight heads for the new segment with the old
        // origin and progress.
        m_slideFrom = m_lastSelected;
        // Reset before the highlight is drawn below, so this frame still shows it on the old
        // segment. A widget rendered while hidden goes straight to the end position.
        m_progress = 0;
        if (isVisible())
            m_slide.start();
        else
            m_progress = 1;
    }
    m_lastSelected = int(selected);
    painter.fillPath(roundedShape(highlightRect(), 8), m_brand);

    const QFont bold = PaintKit::pixelFont(font(), 10, QFont::Bold);
    const QFont medium = PaintKit::pixelFont(font(), 10, QFont::Medium);
    const int labelHeight = QFontMetrics(bold).height();
    for (RecordingScope scope : kScopes) {
        const QRect box = segmentRect(scope);
        const bool on = scope == selected;
        const QColor ink = on ? QColor(Qt::white) : PaintKit::textColor(palette(), 0.65);
        // Centres symbol, gap and label as one block. At the hinted height 14 pixels are left
        // over, 7 of them above the symbol.
        const int top = box.y() + (box.height() - kScopeSymbolSide - kLabelGap - labelHeight) / 2;
        painter.drawPixmap(box.x() + (box.width() - kScopeSymbolSide) / 2, top,
                           SymbolIcon::pixmap(symbol(scope), kScopeSymbolSide, ink, devicePixelRatioF()));
        painter.setFont(on ? bold : medium);
        painter.setPen(ink);
        painter.drawText(QRect(box.x(), top + kScopeSymbolSide + kLabelGap, box.width(), labelHeight), Qt::AlignCenter,
                         RecordingScopes::displayName(scope));
    }
}

void ScopeSelector::mousePressEvent(QMouseEvent *event) {
    // A press of another button also drops a left press still pending.
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
}

void ScopeSelector::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared before the checks, so a release that chooses nothing leaves no press behind.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0) return;
    if (segmentAt(event->position().toPoint()) != pressed) return;
    // Written before the signal goes out, so slots of chosen run with the scope already handed to
    // the binding. The repaint is what starts the slide.
    m_selection.set(RecordingScope(pressed));
    update();
    Q_EMIT chosen(RecordingScope(pressed));
}

void ScopeSelector::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}
