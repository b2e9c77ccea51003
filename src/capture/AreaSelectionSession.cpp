/*
 * Runs one area selection over a frozen desktop picture, from placing the overlays to handing back
 * the cropped pixels. start() puts an overlay on each monitor and gives one of them the keyboard
 * and pointer. That overlay's events arrive as root coordinates, update the shared m_selection and
 * trigger a repaint request to all overlays. A left release, a cancel or a grab refused for too
 * long all lead to finish(), which lets go of input and overlays before it emits the result.
 */
#include "capture/AreaSelectionSession.h"

#include "capture/OpaquePixels.h"

#include "capture/AreaSelectionOverlay.h"
#include "platform/MonitorLayout.h"
#include "support/AppLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

AreaSelectionSession::AreaSelectionSession(DesktopSnapshot snapshot, QList<WindowFrame> windows, OverlaySource overlays,
                                           QObject *parent)
    : QObject(parent),
      m_snapshot(std::move(snapshot)),
      m_selection(m_snapshot.bounds, m_snapshot.monitors, std::move(windows)),
      m_overlaySource(std::move(overlays)) {}

AreaSelectionSession::~AreaSelectionSession() {
    // Lent overlays go back hidden, holding nothing of this session.
    for (const auto &overlay : m_overlays) {
        if (!overlay) continue;
        overlay->disconnect(this);
        overlay->withdraw();
    }
    // Overlays the session made itself are still listed here after finish() has emptied
    // m_overlays. The QPointer is null if one was already deleted, and deleting null does nothing.
    for (const auto &overlay : m_ownOverlays) delete overlay.data();
}

QList<AreaSelectionOverlay *> AreaSelectionSession::overlays() const {
    QList<AreaSelectionOverlay *> out;
    for (const auto &overlay : m_overlays) {
        if (overlay) out.append(overlay);
    }
    return out;
}

// Prefers the screen with the monitor's name, then the one under the monitor's centre, then the
// primary. The result is null when Qt has no screen, so callers check it.
QScreen *AreaSelectionSession::screenFor(const MonitorInfo &monitor) {
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == monitor.name) return screen;
    }
    if (QScreen *screen = QGuiApplication::screenAt(monitor.geometry.center())) return screen;
    return QGuiApplication::primaryScreen();
}

void AreaSelectionSession::start() {
    if (m_snapshot.image.isNull() || m_snapshot.monitors.isEmpty()) {
        finish(std::nullopt);
        return;
    }
    const QPoint pointer = QCursor::pos();
    for (const MonitorInfo &monitor : m_snapshot.monitors) {
        AreaSelectionOverlay *overlay = m_overlaySource ? m_overlaySource(monitor) : nullptr;
        if (!overlay) {
            overlay = new AreaSelectionOverlay(monitor);
            m_ownOverlays.append(overlay);
        }
        // The overlay receives a pointer to m_selection, so it has to be withdrawn before this
        // session is destroyed.
        overlay->present(m_snapshot.image, m_snapshot.bounds, &m_selection);
        QScreen *screen = screenFor(monitor);
        QRect geometry = monitor.geometry;
        if (screen && screen->name() == monitor.name) {
            geometry = screen->geometry();
        } else if (screen) {
            // Without a name match only the size is converted to the screen's logical units:
            // 3840x2160 at ratio 2 becomes 1920x1080. The position stays as the monitor reports
            // it.
            geometry.setSize(monitor.geometry.size() / screen->devicePixelRatio());
        }
        if (screen) overlay->setScreen(screen);
        overlay->setGeometry(geometry);
        connect(overlay, &AreaSelectionOverlay::pressed, this, &AreaSelectionSession::onPressed);
        connect(overlay, &AreaSelectionOverlay::moved, this, &AreaSelectionSession::onMoved);
        connect(overlay, &AreaSelectionOverlay::released, this, &AreaSelectionSession::onReleased);
        connect(overlay, &AreaSelectionOverlay::cancelRequested, this, &AreaSelectionSession::cancel);
        connect(overlay, &AreaSelectionOverlay::firstPaint, this, [this] {
            // The overlays are shown only after this loop, so the list is complete when the paints
            // are counted.
            if (++m_painted == m_overlays.size()) Q_EMIT shown();
        });
        m_overlays.append(overlay);
        // The first overlay is the fallback when no geometry contains the pointer.
        if (!m_grabber || geometry.contains(pointer)) m_grabber = overlay;
    }
    for (const auto &overlay : m_overlays) overlay->show();
    // The overlay under the pointer takes every key and pointer event, so no
    // click reaches the frozen applications underneath and Esc always works.
    takeInput();
    // Seeds the selection with the current pointer position, before any mouse event has arrived.
    m_selection.move(m_grabber->toRoot(m_grabber->mapFromGlobal(pointer)));
    refresh();
}

void AreaSelectionSession::bringToFront() {
    // finish() does not clear m_grabber, so m_finished is what stops a late call from grabbing
    // input again.
    if (m_finished || !m_grabber) return;
    for (const auto &overlay : m_overlays) {
        if (overlay) overlay->raise();
    }
    takeInput();
}

bool AreaSelectionSession::grabInput() {
    QWindow *window = m_grabber ? m_grabber->windowHandle() : nullptr;
    if (!window) return false;
    // The display server's word: a grab is refused while the window is not
    // yet on screen or another program (the window manager) holds one.
    const bool keyboard = window->setKeyboardGrabEnabled(true);
    // Tried even when the keyboard was refused; a later retry asks for both again.
    const bool mouse = window->setMouseGrabEnabled(true);
    return keyboard && mouse;
}

void AreaSelectionSession::takeInput() {
    m_grabber->raise();
    m_grabber->activateWindow();
    m_grabber->setFocus(Qt::OtherFocusReason);
    m_grabber->grabKeyboard();
    m_grabber->grabMouse();
    if (grabInput()) return;
    // Without the keyboard Esc would go to the program below and the
    // selection would stay, refusing every later request: asked again until
    // the server grants it.
    if (!m_inputRetry) {
        // Created once and reused by later calls. A timer still running after a direct success
        // stops itself at its next granted tick.
        m_inputRetry = new QTimer(this);
        m_inputRetry->setInterval(kInputRetryMs);
        connect(m_inputRetry, &QTimer::timeout, this, [this] {
            if (m_finished) {
                m_inputRetry->stop();
                return;
            }
            if (grabInput()) {
                m_inputRetry->stop();
                logg(LogArea::capture,
                     QStringLiteral("area selection input — granted after %1ms").arg(m_inputSince.elapsed()));
                return;
            }
            // At one try every 50 ms, the 2000 ms limit allows about 40 tries.
            if (m_inputSince.elapsed() >= kInputGiveUpMs) {
                // Nothing can be selected without the pointer: the selection
                // ends rather than standing in the way.
                m_inputRetry->stop();
                logg(LogArea::capture, QStringLiteral("area selection input — refused for %1ms, selection ended")
                                           .arg(m_inputSince.elapsed()));
                Q_EMIT inputRefused();
                cancel();
            }
        });
    }
    logg(LogArea::capture, QStringLiteral("area selection input — refused, asking again"));
    // Restarts the clock, so a refusal after bringToFront() gets the full waiting time again.
    m_inputSince.start();
    m_inputRetry->start();
}

void AreaSelectionSession::onPressed(const QPoint &root, Qt::MouseButton button) {
    if (m_finished) return;
    if (button == Qt::RightButton) {
        cancel();
        return;
    }
    if (button != Qt::LeftButton) return;
    m_selection.press(root);
    refresh();
}

void AreaSelectionSession::onMoved(const QPoint &root) {
    if (m_finished) return;
    m_selection.move(root);
    refresh();
}

void AreaSelectionSession::onReleased(const QPoint &root, Qt::MouseButton button) {
    // A release without a press seen here is ignored, such as that of a button already held when
    // the overlays appeared.
    if (m_finished || button != Qt::LeftButton || !m_selection.isPressed()) return;
    const std::optional<QRect> chosen = m_selection.release(root);
    if (!chosen) {
        finish(std::nullopt);
        return;
    }
    // Stored before finish(), so a slot on finished() can already read it.
    m_chosenRect = chosen;
    finish(crop(m_snapshot, *chosen, ratioFor(*chosen)));
}

void AreaSelectionSession::refresh() {
    for (const auto &overlay : m_overlays) {
        if (overlay) overlay->selectionChanged();
    }
}

void AreaSelectionSession::cancel() {
    finish(std::nullopt);
}

// Looks the ratio up through the live overlays, so it must run before finish() empties the list.
// Falls back to 1.0 when no monitor or overlay matches.
qreal AreaSelectionSession::ratioFor(const QRect &rect) const {
    const auto monitor = MonitorLayout::forArea(m_snapshot.monitors, rect);
    if (!monitor) return 1.0;
    for (const auto &overlay : m_overlays) {
        if (overlay && overlay->monitor() == *monitor) return overlay->devicePixelRatioF();
    }
    return 1.0;
}

QImage AreaSelectionSession::crop(const DesktopSnapshot &snapshot, const QRect &rect, qreal ratio) {
    // Clips to the desktop, then shifts to image coordinates. With bounds starting at (-1920, 0),
    // a 200x100 rect at (-100, 50) lands at (1820, 50).
    const QRect inImage = rect.intersected(snapshot.bounds).translated(-snapshot.bounds.topLeft());
    if (inImage.isEmpty()) return {};
    // The copy the crop makes anyway also makes its pixels opaque.
    QImage image = OpaquePixels::copyPadded(snapshot.image, inImage);
    // Only tags the image and scales nothing: 200 pixels at ratio 2 display as 100 logical units.
    image.setDevicePixelRatio(ratio > 0 ? ratio : 1.0);
    return image;
}

void AreaSelectionSession::finish(std::optional<QImage> image) {
    if (m_finished) return;
    // Set before anything else, so a nested call during the teardown returns at once and
    // finished() is emitted a single time.
    m_finished = true;
    if (m_inputRetry) m_inputRetry->stop();
    if (m_grabber) {
        m_grabber->releaseMouse();
        m_grabber->releaseKeyboard();
    }
    // The overlays may serve the next selection before this object is gone.
    for (const auto &overlay : m_overlays) {
        if (!overlay) continue;
        overlay->disconnect(this);
        overlay->withdraw();
    }
    // Emptied so the destructor does not withdraw a lent overlay that another selection may be
    // using by then.
    m_overlays.clear();
    // An empty crop is reported as no picture.
    if (image && image->isNull()) image.reset();
    Q_EMIT finished(std::move(image));
}
