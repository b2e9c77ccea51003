#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <functional>

class QTimer;

// The HUD's animations, painted over it from pictures of the pill:
// - a pill that comes (an entry became active) fades in while growing from
//   0.92 to 1 about its centre, and one that goes fades out, both on a
//   spring (response 0.32 s, damping 0.82);
// - a phase change of the same entry cross-fades from the old look to the
//   new over 0.2 s, easing out.
// The real pill is hidden while a pill comes or goes and shown again at the
// end; during a cross-fade it shows the new state under the fading picture.
// Passes every click through.
class UploadHUDTransition : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSpringResponse = 0.32;
    static constexpr double kSpringDamping = 0.82;
    static constexpr double kPhaseSeconds = 0.2;
    static constexpr double kInsertScale = 0.92;

    // `cornerRadius`: the pill's rounded shape, which pictures are cut to.
    UploadHUDTransition(QWidget *hud, qreal cornerRadius);

    // `outgoing` fades out and `incoming` (either may be null) fades and
    // grows in at `pillOrigin`; `finished` runs at the end or when a new
    // transition replaces this one.
    void swap(const QPixmap &outgoing, const QPixmap &incoming, QPointF pillOrigin, std::function<void()> finished);
    // `before` fades out over the live pill.
    void crossFade(const QPixmap &before, QPointF pillOrigin);
    // Ends at once, as at the end.
    void finish();

    bool isRunning() const;
    // A pill is coming or going (the live pill is hidden meanwhile).
    bool isSwapping() const { return m_kind == Kind::swap; }
    // Opacity and scale of the incoming picture, and the outgoing opacity,
    // now (tests).
    double incomingOpacity() const;
    double incomingScale() const;
    double outgoingOpacity() const;

    // The eased share of a phase cross-fade after `seconds`.
    static double phaseProgress(double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Kind { none, swap, crossFade };
    double share() const;
    void tick();

    Kind m_kind = Kind::none;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    QPointF m_origin;
    QElapsedTimer m_clock;
    double m_length = 0;
    std::function<void()> m_finished;
    QTimer *m_frames;
    qreal m_cornerRadius;
};
