#pragma once

#include "capture/AreaSelection.h"
#include "platform/ScreenGrabber.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AreaSelectionOverlay;
class QScreen;
class QTimer;

// One interactive area selection over a frozen desktop: an overlay on every
// monitor, the keyboard and pointer grabbed, then exactly one answer: the
// chosen pixels of the frozen picture, or nothing (Esc, a right click, or a
// click where nothing can be taken). The overlays are gone by the time
// finished() is emitted. Main thread only.
class AreaSelectionSession : public QObject {
    Q_OBJECT
public:
    // The overlay window for a monitor, kept by the caller between
    // selections (see AreaSelectionOverlay); empty: the session makes its own.
    using OverlaySource = std::function<AreaSelectionOverlay *(const MonitorInfo &)>;

    AreaSelectionSession(DesktopSnapshot snapshot, QList<WindowFrame> windows, OverlaySource overlays = {},
                         QObject *parent = nullptr);
    ~AreaSelectionSession() override;

    // Shows the overlays and takes the keyboard and pointer.
    void start();
    // Ends the selection with nothing (no-op once finished).
    void cancel();
    // Another request came while this selection runs: its overlays come to
    // the front and take the keyboard and pointer again.
    void bringToFront();

    // How often a refused keyboard or pointer grab is asked for again, and
    // for how long before the selection ends.
    static constexpr int kInputRetryMs = 50;
    static constexpr int kInputGiveUpMs = 2000;

    bool isFinished() const { return m_finished; }
    const AreaSelection &selection() const { return m_selection; }
    // The rectangle taken (root pixels) once finished with a picture;
    // nullopt before, and when the selection ended with nothing.
    const std::optional<QRect> &chosenRect() const { return m_chosenRect; }
    QList<AreaSelectionOverlay *> overlays() const;

    // The chosen pixels of `snapshot` at `rect` (root pixels), at the pixel
    // ratio of the monitor that holds most of it.
    static QImage crop(const DesktopSnapshot &snapshot, const QRect &rect, qreal ratio);

Q_SIGNALS:
    // Every overlay has been painted once: the selection is on screen.
    void shown();
    void finished(std::optional<QImage> image);
    // The keyboard and pointer stayed refused for kInputGiveUpMs: the
    // selection ends with nothing right after this.
    void inputRefused();

private:
    void onPressed(const QPoint &root, Qt::MouseButton button);
    void onMoved(const QPoint &root);
    void onReleased(const QPoint &root, Qt::MouseButton button);
    void refresh();
    // Raises the overlay under the pointer and gives it the keyboard and
    // pointer, asking again while the server refuses.
    void takeInput();
    bool grabInput();
    void finish(std::optional<QImage> image);
    qreal ratioFor(const QRect &rect) const;
    static QScreen *screenFor(const MonitorInfo &monitor);

    DesktopSnapshot m_snapshot;
    AreaSelection m_selection;
    OverlaySource m_overlaySource;
    QList<QPointer<AreaSelectionOverlay>> m_overlays;
    QList<QPointer<AreaSelectionOverlay>> m_ownOverlays;
    QPointer<AreaSelectionOverlay> m_grabber;
    QTimer *m_inputRetry = nullptr;
    QElapsedTimer m_inputSince;
    int m_painted = 0;
    bool m_finished = false;
    std::optional<QRect> m_chosenRect;
};
