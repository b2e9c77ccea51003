#pragma once

#include "platform/x11/MonitorInfo.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

class AreaSelection;

// The frozen picture of one monitor, dimmed, with the rectangle being chosen
// shown undimmed and outlined and its size in a label beside it. It only
// draws and reports the pointer and keys; the session decides what they do.
// One per monitor, so each draws at its own monitor's pixel ratio.
class AreaSelectionOverlay : public QWidget {
    Q_OBJECT
public:
    // `desktop` is the frozen picture of `desktopBounds` (root pixels);
    // this overlay shows the part that `monitor` covers.
    AreaSelectionOverlay(const QImage &desktop, const QRect &desktopBounds, const MonitorInfo &monitor,
                         const AreaSelection &selection, QWidget *parent = nullptr);

    const MonitorInfo &monitor() const { return m_monitor; }
    // Root-window pixels of a position in this widget (also outside it,
    // while this overlay holds the pointer grab).
    QPoint toRoot(const QPointF &local) const;
    QRect toLocal(const QRect &root) const;
    // Repaints what changed since the last call.
    void selectionChanged();
    bool hasPainted() const { return m_painted; }

    // Fill over the parts not chosen.
    static QColor dimColor() { return QColor(0, 0, 0, 110); }

Q_SIGNALS:
    void pressed(QPoint root, Qt::MouseButton button);
    void moved(QPoint root);
    void released(QPoint root, Qt::MouseButton button);
    void cancelRequested();
    // The first paint of this overlay has been drawn.
    void firstPaint();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect labelRect(const QRect &highlightLocal) const;
    QRect dirtyArea() const;
    qreal ratio() const;

    QImage m_desktop;
    QRect m_desktopBounds;
    MonitorInfo m_monitor;
    const AreaSelection &m_selection;
    QRect m_lastDirty;
    bool m_painted = false;
};
