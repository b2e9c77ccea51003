/*
 * Builds a compact recording bar: elapsed time, pause and stop controls, and a line of note text
 * beneath. Button clicks go to the shared recorder state, and its change signals come back through
 * one refresh that rereads everything, so the bar keeps no copy of the recorder's state. The
 * content sits in an inner body, and the outer widget adds margins around it for a shadow it
 * paints itself. A repeating animation supplies the phase of the dot's pulse and repaints only the
 * dot.
 */
#include "recording/panel/MinimalRecordingView.h"

#include "ui/PaintKit.h"
#include "ui/RoundedShape.h"
#include "ui/SymbolIcon.h"
#include "recording/panel/RecorderPanelButtons.h"
#include "recording/panel/EdgeOutline.h"
#include "recording/panel/RecorderUI.h"
#include "recording/panel/RecordingBarTexts.h"
#include "recording/session/RecorderState.h"
#include "ui/VisualEffectView.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The dot's diameter, which also enters the chip's width and the start of its text.
constexpr int kDot = 7;

// The heads-up palette: light text on the dark material.
QPalette hudPalette(QPalette palette) {
    palette.setColor(QPalette::Window, QColor(30, 30, 32));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    return palette;
}

// Pause/resume: a symbol on a faint rounded square.
class PauseButton : public QAbstractButton {
public:
    explicit PauseButton(QWidget *parent) : QAbstractButton(parent) {
        setFixedSize(30, 28);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // Written by refresh(). It is a plain field, so a change shows only after an explicit
    // update().
    QString symbol;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = roundedShape(QRectF(rect()), 8);
        painter.fillPath(shape, PaintKit::textColor(palette(), isDown() ? 0.16 : 0.08));
        constexpr int side = 12;
        painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                           SymbolIcon::pixmap(symbol, side, PaintKit::textColor(palette()), devicePixelRatioF()));
    }
};

// Stop: a stop symbol and "Stop" in white on solid red.
class StopButton : public QAbstractButton {
public:
    explicit StopButton(QWidget *parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Stop"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        QColor glow = RecorderUI::systemRed();
        glow.setAlphaF(0.32f);
        shadow->setColor(glow);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(textFont());
        // Across: 12 of padding, the 11 wide symbol, a gap of 5, the text and 12 again.
        // paintEvent() uses the same numbers, so change both together.
        return {12 + 11 + 5 + metrics.horizontalAdvance(text()) + 12, std::max(metrics.height(), 11) + 14};
    }

protected:
    QFont textFont() const { return PaintKit::pixelFont(font(), 12, QFont::DemiBold); }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = roundedShape(QRectF(rect()), 8);
        painter.fillPath(shape, RecorderUI::systemRed());
        // Black at 40 of 255 over the red darkens the button while it is held down.
        if (isDown()) painter.fillPath(shape, QColor(0, 0, 0, 40));
        constexpr int side = 11;
        painter.drawPixmap(12, (height() - side) / 2,
                           SymbolIcon::pixmap(QStringLiteral("stop.fill"), side, Qt::white, devicePixelRatioF()));
        painter.setFont(textFont());
        painter.setPen(Qt::white);
        painter.drawText(QRect(12 + side + 5, 0, width() - 12 - side - 5, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
};

// The body text style, monospaced and semibold: the digits keep still.
QFont timeFont() {
    QFont font = PaintKit::pixelFont(13, QFont::DemiBold, PaintKit::FontFamily::monospaced);
    return font;
}

}  // namespace

// The dot and the elapsed time on a faint red (orange while paused) chip.
class MinimalRecordingView::TimerChip : public QWidget {
public:
    // The chip holds no time or state of its own; it asks the view at each paint, so updating it
    // is enough to bring it up to date.
    explicit TimerChip(MinimalRecordingView &view) : QWidget(&view), m_view(view) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(timeFont());
        // Measured with a fixed sample of six characters, not the current time, so the chip keeps
        // its width as the time counts up. Three digits of minutes fit.
        return {10 + kDot + 6 + metrics.horizontalAdvance(QStringLiteral("000:00")) + 10, metrics.height() + 14};
    }
    // Used both to draw the dot and to limit the pulse's repaints, so the two can't drift apart.
    QRect dotRect() const { return {10, (height() - kDot) / 2, kDot, kDot}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = m_view.stateColour();
        QColor chip = tint;
        chip.setAlphaF(0.08f);
        painter.fillPath(roundedShape(QRectF(rect()), 8), chip);
        QColor dot = tint;
        dot.setAlphaF(float(m_view.dotOpacity()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(dotRect()));
        painter.setFont(timeFont());
        painter.setPen(m_view.m_recorder.isPaused() ? tint : palette().color(QPalette::WindowText));
        // The text starts after the padding of 10, the dot of 7 and a gap of 6, at 23.
        const int left = 10 + kDot + 6;
        painter.drawText(QRect(left, 0, width() - left - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         m_view.timeText());
    }

private:
    MinimalRecordingView &m_view;
};

MinimalRecordingView::MinimalRecordingView(RecorderState &recorder, QWidget *parent)
    : QWidget(parent), m_recorder(recorder), m_shadow(VisualEffectView::translucencyAvailable()) {
    setObjectName(QStringLiteral("minimalRecordingView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setPalette(hudPalette(palette()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_body = new QWidget(this);
    // The background is not added to the layout, as it must lie under all the content;
    // resizeEvent() gives it its size. The outline further down is handled the same way.
    m_background = new VisualEffectView(VisualEffectMaterial::hudWindow, VisualEffectBlending::withinWindow, m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(new BrandMark(20, 6, 10, m_body));
    m_chip = new TimerChip(*this);
    // Created as a child of the view, the chip moves into the body, whose layout places it.
    m_chip->setParent(m_body);
    first->addWidget(m_chip);
    auto *pause = new PauseButton(m_body);
    pause->setObjectName(QStringLiteral("pauseButton"));
    m_pause = pause;
    connect(m_pause, &QAbstractButton::clicked, this, [this] { m_recorder.togglePause(); });
    m_stop = new StopButton(m_body);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    connect(m_stop, &QAbstractButton::clicked, this, [this] { m_recorder.stopRecording(); });
    first->addWidget(m_pause);
    first->addWidget(m_stop);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(4);
    m_noteIcon = new QLabel(m_body);
    m_note = new QLabel(m_body);
    m_note->setObjectName(QStringLiteral("recordingNote"));
    m_note->setFont(PaintKit::pixelFont(font(), 9.5, QFont::Medium));
    second->addStretch(1);
    second->addWidget(m_noteIcon);
    second->addWidget(m_note);
    second->addStretch(1);
    column->addLayout(second);

    m_outline = new EdgeOutline(m_body, kCornerRadius, [](const QWidget &) {
        return QPen(QColor(255, 255, 255, 26), 0.5);  // white at 0.10
    });

    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    m_pulse.setDuration(kPulseCycleMs);
    // A loop count of -1 repeats until stopped. The animation is only set up here; showEvent()
    // starts it.
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toReal();
        // Only the dot changes.
        m_chip->update(m_chip->dotRect().adjusted(-1, -1, 1, 1));
    });

    connect(&m_recorder, &RecorderState::isPausedChanged, this, &MinimalRecordingView::refresh);
    connect(&m_recorder, &RecorderState::recordingTimeChanged, this, &MinimalRecordingView::refresh);
    connect(&m_recorder, &RecorderState::isAwaitingDesktopChanged, this, &MinimalRecordingView::refresh);
    // The note and its icon must be filled in before layoutBody() measures the body, or its size
    // hint would be taken from empty labels.
    refresh();
    layoutBody();
}

void MinimalRecordingView::setInsideRecordedRegion(bool inside) {
    if (inside == m_inside) return;
    m_inside = inside;
    refresh();
}

void MinimalRecordingView::setCastsShadow(bool shadow) {
    if (shadow == m_shadow) return;
    m_shadow = shadow;
    // The margins depend on m_shadow, so the fixed size must be worked out again after the flag
    // changes.
    layoutBody();
    updateGeometry();
    adjustSize();
}

// The shadow spreads 18 to each side and sits 6 lower, so it needs 18 - 6 = 12 above and 18 + 6 =
// 24 below. Without a shadow the margins are zero and the body fills the view.
QMargins MinimalRecordingView::shadowMargins() const {
    // Radius 18, dropped 6 points.
    return m_shadow ? QMargins(18, 12, 18, 24) : QMargins();
}

QString MinimalRecordingView::timeText() const {
    return RecordingBarTexts::chipTime(m_recorder.recordingTime(), m_recorder.isAwaitingDesktop());
}

QString MinimalRecordingView::noteText() const {
    return m_note->text();
}

QColor MinimalRecordingView::stateColour() const {
    return m_recorder.isPaused() ? RecorderUI::systemOrange() : RecorderUI::systemRed();
}

double MinimalRecordingView::dotOpacity() const {
    // Until the first showing m_blink is false; from then on m_phase runs from 0 to 1 in each
    // cycle.
    return RecordingBarTexts::dotOpacity(m_recorder.isPaused(), m_blink, m_phase);
}

void MinimalRecordingView::refresh() {
    const bool paused = m_recorder.isPaused();
    // The cast holds because the constructor gives m_pause a PauseButton and nothing else here
    // assigns it.
    auto *pause = static_cast<PauseButton *>(m_pause);
    pause->symbol = paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
    m_pause->setToolTip(paused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));
    const bool awaiting = m_recorder.isAwaitingDesktop();
    // Nothing to pause before the take runs.
    m_pause->setEnabled(!awaiting);
    const RecordingBarTexts::Note note = RecordingBarTexts::note(paused, m_inside, awaiting);
    // The icon and the text share this ink, so both turn orange together on a pause.
    const QColor ink = paused ? RecorderUI::systemOrange() : RecorderUI::secondary(palette());
    m_noteSymbol = note.symbol;
    m_noteIcon->setPixmap(SymbolIcon::pixmap(note.symbol, 9, ink, devicePixelRatioF()));
    m_note->setText(note.text);
    // Changes one role in a copy of the label's palette, which leaves its other colours as they
    // were.
    QPalette notePalette = m_note->palette();
    notePalette.setColor(QPalette::WindowText, ink);
    m_note->setPalette(notePalette);
    m_pause->update();
    m_chip->update();
}

void MinimalRecordingView::layoutBody() {
    const QMargins margins = shadowMargins();
    const QSize body = m_body->sizeHint();
    // The view is the body plus its margins: a body of 300 × 80 with a shadow gives a view of 336
    // × 116 with the body at (18, 12).
    setFixedSize(body.grownBy(margins));
    m_body->setGeometry(QRect(QPoint(margins.left(), margins.top()), body));
}

void MinimalRecordingView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Takes the margins off again, the reverse of layoutBody(), so the body follows whatever size
    // the view really got.
    const QRect body = rect().marginsRemoved(shadowMargins());
    m_body->setGeometry(body);
    m_background->setGeometry(m_body->rect());
    // Stacking matters here: the background goes beneath the buttons and labels, and the outline
    // is raised above them.
    m_background->lower();
    // The mask cuts the background's square corners to the same radius as the outline.
    m_background->setMask(QRegion(roundedShape(QRectF(m_body->rect()), kCornerRadius).toFillPolygon().toPolygon()));
    m_outline->setGeometry(m_body->rect());
    m_outline->raise();
    // The shadow is drawn around the body's place, so a new size makes the stored picture stale;
    // the next paint draws it again.
    m_shadowCache = QPixmap();
}

void MinimalRecordingView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // From the dot's first showing on, it pulses for as long as the bar lives.
    if (!m_blink) {
        m_blink = true;
        m_pulse.start();
    }
}

void MinimalRecordingView::paintEvent(QPaintEvent *) {
    if (!m_shadow) return;
    // Black at 18 %, blurred over 18 points and dropped 6: drawn once per
    // size as rings that fade outwards.
    if (m_shadowCache.size() != size() * devicePixelRatioF()) {
        const qreal dpr = devicePixelRatioF();
        QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF body = QRectF(m_body->geometry()).translated(0, 6);
        constexpr int rings = 18;
        // The filled shapes overlap, so their faint alphas add up towards the body. Ring 1 has an
        // alpha of 10, ring 9 has 3 and ring 18 rounds down to 0, which leaves no visible outer
        // edge.
        for (int i = rings; i >= 1; --i) {
            const qreal spread = i;
            const double falloff = 1.0 - double(i) / (rings + 1);
            p.setBrush(QColor(0, 0, 0, int(255 * 0.18 * falloff * falloff / 4)));
            // The corner radius grows with the spread, which keeps each ring parallel to the
            // body's rounded corners.
            p.drawPath(roundedShape(body.adjusted(-spread, -spread, spread, spread), kCornerRadius + spread));
        }
        m_shadowCache = QPixmap::fromImage(image);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_shadowCache);
}
