#pragma once

#include "recording/trim/TrimController.h"

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

// The trim window's timeline: twelve thumbnails across the recording,
// shades outside the selection, a band around it, the playhead and the two
// handles. One drag serves everything: a press near a handle moves that
// handle, anywhere else the playhead; a click without a move seeks at once.
class TrimTimeline : public QWidget {
    Q_OBJECT
public:
    explicit TrimTimeline(TrimController &controller, QWidget *parent = nullptr);

    std::optional<TrimController::Handle> activeHandle() const { return m_active; }
    bool hoverStart() const { return m_hoverStart; }
    bool hoverEnd() const { return m_hoverEnd; }

    QSize sizeHint() const override { return {600, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintHandle(QPainter &p, qreal x, qreal hover);
    void updateHover(qreal x);
    void setHover(bool &flag, bool value, QVariantAnimation &animation);

    TrimController &m_c;
    std::optional<TrimController::Handle> m_active;
    bool m_hoverStart = false;
    bool m_hoverEnd = false;
    // 0 (resting) to 1 (hovered), eased over 0.12 s.
    QVariantAnimation m_startGlow;
    QVariantAnimation m_endGlow;
};
