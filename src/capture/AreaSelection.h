#pragma once

#include "platform/MonitorInfo.h"
#include "platform/TopLevelWindows.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// What the user is choosing on the frozen desktop, in root-window pixels:
// a rectangle dragged out with the pointer, or, for a press and release
// without a drag, the window under the pointer (the monitor there when no
// window is). No window and no painting: the overlay feeds it pointer
// positions and draws what it says.
class AreaSelection {
public:
    // A pointer that moves less than this many pixels (Manhattan length)
    // between press and release clicked rather than dragged.
    static constexpr int kDragThreshold = 4;

    // `bounds` is the frozen desktop; `windows` frontmost first.
    AreaSelection(QRect bounds, MonitorList monitors, QList<WindowFrame> windows);

    void press(const QPoint &point);
    // A pointer move, pressed or not (hovering shows the window a click takes).
    void move(const QPoint &point);
    // The chosen rectangle, or nullopt when nothing can be taken there.
    std::optional<QRect> release(const QPoint &point);

    bool isPressed() const { return m_pressed; }
    bool isDragging() const { return m_dragging; }
    // What the overlay shows undimmed: the dragged rectangle while dragging,
    // else the rectangle a click at the pointer would take.
    QRect highlight() const;
    QPoint pointer() const { return m_pointer; }
    const QRect &bounds() const { return m_bounds; }
    const MonitorList &monitors() const { return m_monitors; }

    // The rectangle between two pointer positions: from the smaller to the
    // larger coordinate, the larger one excluded, so a drag of 200 pixels
    // takes 200 pixels. Clipped to `bounds`.
    static QRect spanned(const QPoint &a, const QPoint &b, const QRect &bounds);
    // What a click at `point` takes: the frontmost window holding it, else
    // the monitor holding it; clipped to `bounds`; nullopt outside them all.
    static std::optional<QRect> takenByClick(const QPoint &point, const QList<WindowFrame> &windows,
                                             const MonitorList &monitors, const QRect &bounds);
    // "1280 × 720".
    static QString sizeLabel(const QSize &size);

private:
    QRect m_bounds;
    MonitorList m_monitors;
    QList<WindowFrame> m_windows;
    QPoint m_pressPoint;
    QPoint m_pointer;
    bool m_pressed = false;
    bool m_dragging = false;
};
