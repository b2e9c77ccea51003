#pragma once

#include "core/SettingsEnums.h"

#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <optional>

// One click animation in its own 188 × 188 click-through window, drawn
// from the time since it was shown. Where no compositor runs, the window
// is shaped to the rings or discs of each frame instead of see-through.
class ClickAnimationView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("ClickAnimationWindow");

    ClickAnimationView(ClickAnimationType type, bool compositing, QWidget *parent = nullptr);

    ClickAnimationType type() const { return m_type; }
    bool compositing() const { return m_compositing; }
    // Draws the frame of this moment from now on instead of the running
    // time (tests and pictures).
    void freezeAt(double seconds);
    double elapsedSeconds() const;
    // The window's shape at `seconds` where no compositor runs.
    QRegion shapeAt(double seconds) const;

Q_SIGNALS:
    // The first frame reached the window's surface.
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void advance();

    ClickAnimationType m_type;
    bool m_compositing;
    QElapsedTimer m_clock;
    QTimer m_frames;
    std::optional<double> m_frozen;
    bool m_painted = false;
};
