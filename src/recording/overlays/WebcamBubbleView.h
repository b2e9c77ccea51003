#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// The webcam bubble's window: the camera's mirrored square (WebcamFrame)
// drawn in a circle with a white rim on black, never focused, dragged by
// its background and kept inside the available area of its screen. Where
// no compositor runs the window itself is shaped round.
class WebcamBubbleView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWindowTitle = QStringLiteral("QuibraWebcamBubble");
    static constexpr double kRimWidth = 3;

    WebcamBubbleView(int diameter, bool compositing, QWidget *parent = nullptr);

    int diameter() const { return width(); }
    bool compositing() const { return m_compositing; }
    // The latest picture; a null image shows black.
    void setFrame(const QImage &square);
    const QImage &frame() const { return m_frame; }
    // Moves the bubble, kept inside the available area of the screen it
    // ends up on (`availableArea`, when set, decides that area instead).
    void moveClamped(const QPoint &origin);
    std::function<QRect(const QPoint &)> availableArea;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_compositing;
    QImage m_frame;
    std::optional<QPoint> m_grab;  // where in the bubble a drag holds it
};
