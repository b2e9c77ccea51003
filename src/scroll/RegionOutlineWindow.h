#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

// The outline around the area manual capture grabs: a 3-pixel ring drawn
// just outside the area, so a grab of the area (which on X11 shows our own
// windows too) never contains it. The window is shaped to the ring, so it
// needs no compositor and covers nothing inside the area; it takes no input
// (clicks on it reach the window below), never takes focus and stays above
// the other windows.
class RegionOutlineWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRingWidth = 3;
    static QColor strokeColor() { return QColor::fromRgbF(0.23f, 0.45f, 1.0f); }

    // `area`: the captured rectangle, global coordinates (y down), points.
    explicit RegionOutlineWindow(const QRect &area);

    QRect area() const { return m_area; }
    // The window's rectangle: the area grown by the ring on every side.
    static QRect ringRect(const QRect &area) { return area.adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect m_area;
};
