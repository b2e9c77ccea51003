/*
 * Shows a sound level as a row of bars, easing from the level drawn to the newest one. The same
 * pure function works out the bars for painting and for deciding whether an easing step needs a
 * repaint at all. The target level and the drawn level are kept apart, so a new target can arrive
 * at any time.
 */
#include "recording/panel/MicMeter.h"

#include "ui/PaintKit.h"
#include "recording/panel/RecorderUI.h"

#include <QPainter>

std::vector<MicMeter::Bar> MicMeter::bars(float level, bool active, int count) {
    std::vector<Bar> out;
    if (count <= 0) return out;  // a negative count is the caller's slip: draw nothing
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const float threshold = float(i + 1) / float(count);
        Bar bar;
        // With 5 bars the thresholds are 0.2, 0.4, 0.6, 0.8 and 1.0; a level of 0.5 lights three,
        // as 0.6 - 0.12 = 0.48 is reached and 0.68 is not.
        bar.lit = active && level >= threshold - 0.12f;
        if (bar.lit) bar.tint = threshold > 0.82f ? Tint::red : threshold > 0.5f ? Tint::orange : Tint::green;
        // Five bars are 5, 7, 9, 11 and 13 high, which fits the frame's 14.
        bar.height = 2 * i + 5;
        out.push_back(bar);
    }
    return out;
}

QColor MicMeter::colour(Tint tint, const QPalette &palette) {
    switch (tint) {
        case Tint::green:
            return RecorderUI::green();
        case Tint::orange:
            return RecorderUI::orange();
        case Tint::red:
            return RecorderUI::red();
        case Tint::unlit:
            break;
    }
    return PaintKit::textColor(palette, 0.14);
}

MicMeter::MicMeter(int barCount, QWidget *parent) : QWidget(parent), m_count(barCount) {
    setFixedSize(26, 14);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_easing.setDuration(kLevelAnimationMs);
    m_easing.setEasingCurve(QEasingCurve::Linear);
    connect(&m_easing, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const float shown = value.toFloat();
        // The bars only change where the level crosses a threshold: most
        // steps of the easing draw the same picture and skip the repaint.
        const bool same = bars(shown, m_active, m_count) == bars(m_shown, m_active, m_count);
        m_shown = shown;
        if (!same) update();
    });
}

void MicMeter::setLevel(float level) {
    if (level == m_level) return;
    m_level = level;
    m_easing.stop();
    // A hidden meter takes the level at once, as nobody would see it ease.
    if (!isVisible()) {
        m_shown = level;
        return;
    }
    // Starting from the level drawn, not the previous target, avoids a jump when the easing is
    // interrupted.
    m_easing.setStartValue(m_shown);
    m_easing.setEndValue(level);
    m_easing.start();
}

void MicMeter::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    update();
}

void MicMeter::paintEvent(QPaintEvent *) {
    const std::vector<Bar> shown = bars(m_shown, m_active, m_count);
    if (shown.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int n = int(shown.size());
    const qreal total = n * kBarWidth + (n - 1) * kSpacing;
    // Centres the row: 5 bars take 5 × 3 + 4 × 2 = 23, so it starts at 1.5 of 26.
    qreal x = (width() - total) / 2.0;
    for (const Bar &bar : shown) {
        painter.setBrush(colour(bar.tint, palette()));
        painter.drawRoundedRect(QRectF(x, height() - bar.height, kBarWidth, bar.height), 1, 1);
        x += kBarWidth + kSpacing;
    }
}
