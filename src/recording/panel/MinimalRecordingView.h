#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

class QAbstractButton;
class QLabel;
class RecorderState;
class VisualEffectView;

// The content of the small floating bar shown while a take runs: the brand
// mark, a chip with a pulsing dot and the elapsed time, pause/resume, Stop,
// and a line that says whether the bar itself ends up in the video. It
// changes nothing but through the recorder's pause toggle and stop; the
// bar window that hosts it says whether it lies inside the recorded
// region. The heads-up material is dark in every appearance, so the bar's
// text is always light.
class MinimalRecordingView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 12;
    // The cycle of the dot's pulse: 0.65 s up and 0.65 s down.
    static constexpr int kPulseCycleMs = 1300;

    explicit MinimalRecordingView(RecorderState &recorder, QWidget *parent = nullptr);

    // Set by the bar window whenever it or the recorded region moves.
    void setInsideRecordedRegion(bool inside);
    bool insideRecordedRegion() const { return m_inside; }
    // Room around the bar for its shadow, which only a compositor shows;
    // on by default where one runs.
    void setCastsShadow(bool shadow);
    bool castsShadow() const { return m_shadow; }

    VisualEffectView *background() const { return m_background; }
    QAbstractButton *pauseButton() const { return m_pause; }
    QAbstractButton *stopButton() const { return m_stop; }
    QString timeText() const;
    QString noteSymbol() const { return m_noteSymbol; }
    QString noteText() const;
    // The chip's, dot's and time's colour now: red, or orange while paused.
    QColor stateColour() const;
    bool isBlinking() const { return m_blink; }
    double dotOpacity() const;

    // Reads the recorder again.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class TimerChip;
    QMargins shadowMargins() const;
    void layoutBody();

    RecorderState &m_recorder;
    bool m_inside = false;
    bool m_shadow;
    bool m_blink = false;
    qreal m_phase = 0;
    QVariantAnimation m_pulse;
    QWidget *m_body = nullptr;
    VisualEffectView *m_background = nullptr;
    QWidget *m_outline = nullptr;
    TimerChip *m_chip = nullptr;
    QAbstractButton *m_pause = nullptr;
    QAbstractButton *m_stop = nullptr;
    QLabel *m_noteIcon = nullptr;
    QLabel *m_note = nullptr;
    QString m_noteSymbol;
    QPixmap m_shadowCache;
};
