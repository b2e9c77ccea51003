#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// What moves in the vault's grid: the hover and selection tints fading in
// (easing out) and the upload spinner turning. One timer drives them and runs
// only while something moves; each step asks for a repaint. Main thread only.
class VaultGridMotion : public QObject {
    Q_OBJECT
public:
    explicit VaultGridMotion(QObject *parent = nullptr);

    void hoverStarted() { start(m_hoverSince); }
    void selectionStarted() { start(m_selectedSince); }
    // How far the tint has come in, 0 to 1 (1 once settled).
    qreal hoverEmphasis() const { return emphasis(m_hoverSince); }
    qreal selectionEmphasis() const { return emphasis(m_selectedSince); }

    // Whether a card on screen shows the spinner (as the last paint found).
    void setSpinning(bool spinning);
    qreal spinnerAngle() const { return m_spinnerAngle; }

Q_SIGNALS:
    void frame();

private:
    void start(QElapsedTimer &since);
    qreal emphasis(const QElapsedTimer &since) const;
    void step();

    QElapsedTimer m_hoverSince;
    QElapsedTimer m_selectedSince;
    QTimer m_timer;
    qreal m_spinnerAngle = 0;
    bool m_spinning = false;
};
