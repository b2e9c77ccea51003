/*
 * Builds the playback row and mirrors the controller's state in it. A click only calls the
 * controller and changes nothing here; the new state appears when refresh() runs, which TrimView
 * does whenever the controller reports a change. The constructor leaves the time, the rate text
 * and the play button's look unset, so refresh() has to run once before the row shows anything
 * useful.
 */
#include "recording/trim/TrimTransportBar.h"

#include "core/Brand.h"
#include "recording/trim/TrimButton.h"
#include "recording/trim/TrimController.h"
#include "recording/trim/TrimUI.h"
#include "recording/trim/TrimWidgets.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace TrimWidgets;

TrimTransportBar::TrimTransportBar(TrimController &controller, QWidget *parent) : QWidget(parent), m_c(controller) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 10, 18, 0);
    row->setSpacing(12);

    m_play = new TrimButton(this);
    m_play->setObjectName(QStringLiteral("play"));
    m_play->setToolTip(QStringLiteral("Play / Pause (Space)"));
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_c.togglePlay(); });
    m_playhead = label(QString(), 12, QFont::DemiBold, true, this);
    m_playhead->setObjectName(QStringLiteral("playheadTime"));
    m_rate = new TrimButton(this);
    m_rate->setObjectName(QStringLiteral("rate"));
    m_rate->setToolTip(QStringLiteral("Playback speed"));
    TrimButton::Look rate;
    rate.fontSize = 11;
    rate.weight = QFont::Bold;
    rate.monospaced = true;
    rate.textColor = Brand::accent();
    rate.shape = TrimButton::Shape::capsule;
    QColor tint = Brand::accent();
    tint.setAlphaF(0.12f);
    rate.fill = rate.pressedFill = tint;
    rate.fixedSize = QSize(42, 26);
    m_rate->setLook(rate);
    connect(m_rate, &QAbstractButton::clicked, this, [this] { m_c.cycleRate(); });

    auto *loops = new QWidget(this);
    auto *loopsRow = new QHBoxLayout(loops);
    loopsRow->setContentsMargins(0, 0, 0, 0);
    loopsRow->setSpacing(4);
    loopsRow->addWidget(symbolLabel(QStringLiteral("repeat"), 10, secondaryOf(palette()), loops));
    QLabel *loopsText = label(QStringLiteral("Loops selection"), 10, QFont::Medium, false, loops);
    fade(loopsText);
    loopsRow->addWidget(loopsText);

    row->addWidget(m_play);
    row->addWidget(m_playhead);
    row->addWidget(m_rate);
    // Takes the spare width, which keeps the controls at the left edge and the loop note at the
    // right.
    row->addStretch(1);
    row->addWidget(loops);
}

void TrimTransportBar::refresh() {
    // The playhead is kept as a fraction of the whole recording: 0.25 of 90 s is 22.5 s, shown as
    // "0:22.50".
    m_playhead->setText(TrimUI::timecode(m_c.playFrac() * m_c.duration()));
    // Set here and not in the constructor, because the symbol swaps with the playing state.
    TrimButton::Look play;
    play.symbol = m_c.isPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    play.symbolSize = 13;
    play.shape = TrimButton::Shape::circle;
    play.fill = play.pressedFill = Brand::accent();
    play.fixedSize = QSize(34, 34);
    m_play->setLook(play);
    m_rate->setText(TrimUI::rateText(m_c.playbackRate()));
    // While the cut is written, nothing here takes a click.
    const bool editable = m_c.isEditable();
    m_play->setEnabled(editable);
    m_rate->setEnabled(editable);
}
