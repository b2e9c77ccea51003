#pragma once

#include "platform/MonitorInfo.h"
#include "platform/ScreenGrabber.h"
#include "ui/ShadedFrame.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <optional>

class AreaSelection;

// The frozen picture of one monitor, dimmed, with the rectangle being chosen
// shown undimmed and outlined and its size in a label beside it. It only
// draws and reports the pointer and keys; the session decides what they do.
// One per monitor, so each draws at its own monitor's pixel ratio. A window
// may serve one selection after another: its drawing memory stays warm.
class AreaSelectionOverlay : public QWidget {
    Q_OBJECT
public:
    explicit AreaSelectionOverlay(const MonitorInfo &monitor, QWidget *parent = nullptr);

    // Shows the part of `desktop` (the frozen picture of `desktopBounds`, in
    // root pixels) that this monitor covers, with `selection` over it, from
    // the next paint on. The selection must outlive withdraw(); the image
    // owns its pixels or shares memory that lives as long as its last copy
    // (a worker that dims it may read it a moment after withdraw()).
    void present(const QImage &desktop, const QRect &desktopBounds, const AreaSelection *selection);
    // Creates the (hidden) window and loads the label's font and glyphs, so
    // the first present() only draws.
    void prepare();
    // Hides the overlay and lets go of the picture and the selection.
    void withdraw();

    const MonitorInfo &monitor() const { return m_monitor; }
    // Root-window pixels of a position in this widget (also outside it,
    // while this overlay holds the pointer grab).
    QPoint toRoot(const QPointF &local) const;
    QRect toLocal(const QRect &root) const;
    // Repaints what changed since the last call.
    void selectionChanged();
    bool hasPainted() const { return m_painted; }
    // Whether the dimmed picture the paints copy is ready.
    bool hasDimmedPicture() const { return !m_dimmed.ready().isNull(); }
    // How long a shown overlay waits for its dimmed picture before it paints
    // without it (the frozen picture as it is, until the picture comes).
    static constexpr int kDimmedPictureWaitMs = 500;
    void setDimmedPictureWait(int ms) { m_dimmedPictureWaitMs = ms; }
    // The display server shows this monitor's frozen picture, shaded as the
    // first paint shades it (see ScreenshotManager::showFrozenAhead): that
    // paint then waits up to kFrozenPictureWaitMs for its dimmed picture, as
    // all it would add meanwhile is the outline and the label. Painting
    // without it would copy the undimmed picture over the whole monitor on
    // this thread, flash it over the shaded one, and paint everything again
    // when the dimmed picture comes.
    void frozenPictureShown();
    static constexpr int kFrozenPictureWaitMs = 5000;
    // How the first paint shades the frozen picture, in this window's device
    // pixels: dimmed everywhere but the highlight, which is dimmed less
    // before a drag (see paintEvent). For showing the frozen picture through
    // the display server ahead of that paint.
    QList<FrameShade> shades() const;

    // Fill over the parts not chosen.
    static QColor dimColor() { return QColor(0, 0, 0, 110); }
    // Fill over the window a click would take, before any drag.
    static QColor hoverDimColor() { return QColor(0, 0, 0, 45); }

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
    // What the paints draw over the picture, in this widget's coordinates.
    struct Marks {
        QRect highlight;
        QRect label;
        QSize size;  // the size the label gives, in root pixels
        bool dragging = false;
        bool operator==(const Marks &) const = default;
    };
    QRect labelRect(const QRect &highlightLocal) const;
    Marks marks() const;
    qreal ratio() const;
    // Paints from now on (the dimmed picture is ready, or no longer waited for).
    void allowPaints();

    QImage m_desktop;
    // This monitor's part of m_desktop, dimmed, made on a worker for the
    // paints (see ShadedFrame).
    ShadedFrame m_dimmed;
    QRect m_desktopBounds;
    MonitorInfo m_monitor;
    const AreaSelection *m_selection = nullptr;
    // The marks the paints asked for so far show; none since present(),
    // until the first change asks for everything.
    std::optional<Marks> m_shown;
    bool m_painted = false;
    QTimer m_dimmedPictureWait;
    int m_dimmedPictureWaitMs = kDimmedPictureWaitMs;
};
