/*
 * Turns press, move and release positions into a chosen rectangle. The press point anchors the
 * gesture, later positions decide whether it is a drag, and highlight() and release() share the
 * same two static helpers, so the preview matches what letting go there would take.
 */
#include "capture/AreaSelection.h"

#include <algorithm>

AreaSelection::AreaSelection(QRect bounds, MonitorList monitors, QList<WindowFrame> windows)
    : m_bounds(bounds), m_monitors(std::move(monitors)), m_windows(std::move(windows)) {}

void AreaSelection::press(const QPoint &point) {
    m_pressPoint = point;
    m_pointer = point;
    m_pressed = true;
    m_dragging = false;
}

void AreaSelection::move(const QPoint &point) {
    m_pointer = point;
    // Stays set until release, even if the pointer returns to its start: an offset of (3, 1) adds
    // up to 4 and starts a drag.
    if (m_pressed && !m_dragging && (point - m_pressPoint).manhattanLength() >= kDragThreshold) m_dragging = true;
}

std::optional<QRect> AreaSelection::release(const QPoint &point) {
    // Counts the final position too, so a jump with no move event before the release is still a
    // drag.
    move(point);
    const bool dragged = m_dragging;
    m_pressed = false;
    m_dragging = false;
    // Looks up the press point, so a small slip across a window's edge doesn't change the choice.
    if (!dragged) return takenByClick(m_pressPoint, m_windows, m_monitors, m_bounds);
    const QRect rect = spanned(m_pressPoint, point, m_bounds);
    // A purely horizontal or vertical drag spans no area and chooses nothing.
    if (rect.isEmpty()) return std::nullopt;
    return rect;
}

QRect AreaSelection::highlight() const {
    if (m_dragging) return spanned(m_pressPoint, m_pointer, m_bounds);
    return takenByClick(m_pressed ? m_pressPoint : m_pointer, m_windows, m_monitors, m_bounds).value_or(QRect());
}

QRect AreaSelection::spanned(const QPoint &a, const QPoint &b, const QRect &bounds) {
    const int left = std::min(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    const int right = std::max(a.x(), b.x());  // excluded
    const int bottom = std::max(a.y(), b.y());
    return QRect(left, top, right - left, bottom - top).intersected(bounds);
}

std::optional<QRect> AreaSelection::takenByClick(const QPoint &point, const QList<WindowFrame> &windows,
                                                 const MonitorList &monitors, const QRect &bounds) {
    if (!bounds.contains(point)) return std::nullopt;
    for (const WindowFrame &window : windows) {
        if (!window.geometry.contains(point)) continue;
        const QRect visible = window.geometry.intersected(bounds);
        if (!visible.isEmpty()) return visible;
    }
    for (const MonitorInfo &monitor : monitors) {
        if (monitor.geometry.contains(point)) return monitor.geometry.intersected(bounds);
    }
    return std::nullopt;
}

QString AreaSelection::sizeLabel(const QSize &size) {
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}
