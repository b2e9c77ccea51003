#include "capture/ScreenshotManager.h"

#include "capture/AreaSelectionOverlay.h"
#include "capture/AreaSelectionSession.h"
#include "capture/ClipboardImage.h"
#include "platform/MonitorLayout.h"
#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"
#include "support/AppLog.h"
#include "support/SerialQueue.h"
#include "support/WorkerPool.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

void logGrabFailure(const char *what, const GrabError &error) {
    logg(LogArea::capture, QStringLiteral("%1 failed — ").arg(QLatin1String(what)) +
                               safeLogDescription(QStringLiteral("ScreenGrabber"), static_cast<long long>(error.code)));
}

}  // namespace

ScreenshotManager::ScreenshotManager(ScreenGrabber &grabber, TopLevelWindows &windows, QObject *parent)
    : QObject(parent),
      m_grabber(grabber),
      m_windows(windows),
      m_grabQueue(std::make_unique<SerialQueue>(QStringLiteral("com.quibra.capture.grab"))) {
    connect(&m_frames, &DesktopFrames::released, this, &ScreenshotManager::dropOverlays);
}

ScreenshotManager::~ScreenshotManager() {
    // A grab on the way finishes first; its answer is dropped with this
    // object's queued calls.
    m_grabQueue.reset();
    // A selection still on screen ends with nothing; its completion is
    // dropped with this object's queued calls.
    if (m_session) m_session->cancel();
    delete m_session.data();
    dropOverlays();
}

AreaSelectionOverlay *ScreenshotManager::overlayFor(const MonitorInfo &monitor) {
    for (const auto &overlay : m_overlays) {
        if (overlay && overlay->monitor() == monitor) return overlay;
    }
    auto *overlay = new AreaSelectionOverlay(monitor);
    m_overlays.append(overlay);
    return overlay;
}

void ScreenshotManager::dropOverlays() {
    for (const auto &overlay : m_overlays) delete overlay.data();
    m_overlays.clear();
}

void ScreenshotManager::prepareSelection() {
    // The monitors and the stream come from the grabber's display
    // connection, which may still be opening (a server slow to answer its
    // set-up): the work waits for it without holding this thread.
    m_grabber.whenReady(this, [this] { prepareSelectionNow(); });
}

void ScreenshotManager::prepareSelectionNow() {
    // The grabber is the grab thread's while a grab runs there.
    if (m_session || m_grabbing) return;
    for (const MonitorInfo &monitor : m_grabber.monitors()) overlayFor(monitor)->prepare();
    m_frames.prepare();
    Q_EMIT selectionPrepared();
}

// The overlays' first paint fills a window of fresh memory per monitor (33 MB
// at 4K) that the display server then reads page by page: on a busy or
// virtual machine hundreds of milliseconds. The server can show the frozen
// picture, shaded as that paint shades it, from the grab's own memory in a
// few: the selection is on screen at once, and the paint, when it lands,
// draws the same pixels plus the outline and the size label.
bool ScreenshotManager::showFrozenAhead() {
    bool all = true;
    for (AreaSelectionOverlay *overlay : m_session->overlays()) {
        if (!overlay->isVisible()) continue;
        const bool shown = m_frames.showFrozen(overlay->winId(), overlay->monitor().geometry, overlay->shades());
        if (shown) overlay->frozenPictureShown();
        all &= shown;
    }
    return all;
}

bool ScreenshotManager::isSelecting() const {
    return !m_session.isNull();
}

AreaSelectionSession *ScreenshotManager::currentSelection() const {
    return m_session.data();
}

void ScreenshotManager::imageFromClipboard(std::function<void(std::optional<QImage>)> done) {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ClipboardImage::Offer offer = data ? ClipboardImage::offerOf(*data) : ClipboardImage::Offer{};
    WorkerPool::start([offer = std::move(offer), done = std::move(done), self = QPointer(this)] {
        std::optional<QImage> image = ClipboardImage::decode(offer);
        QMetaObject::invokeMethod(
            qApp,
            [self, done, image = std::move(image)] {
                if (self) done(image);
            },
            Qt::QueuedConnection);
    });
}

qreal ScreenshotManager::ratioOf(const MonitorInfo &monitor) {
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == monitor.name) return screen->devicePixelRatio();
    }
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

std::optional<QImage> ScreenshotManager::captureFullDisplay() {
    if (m_session) {
        // The warm stream holds the frozen picture of the selection on screen.
        QImage image = m_grabber.grabFullDisplay(false);
        if (image.isNull()) {
            logGrabFailure("full-display grab", m_grabber.lastError());
            Q_EMIT grabFailed();
            return std::nullopt;
        }
        return image;
    }
    if (m_grabbing) {
        // The stream is the grab thread's meanwhile.
        logg(LogArea::capture, QStringLiteral("full-display grab refused — another grab is under way"));
        return std::nullopt;
    }
    return stillOf(m_frames.grab());
}

std::optional<QImage> ScreenshotManager::stillOf(const DesktopSnapshot &snapshot) {
    const auto primary = MonitorLayout::primary(snapshot.monitors);
    if (snapshot.image.isNull() || !primary) {
        logGrabFailure("full-display grab", m_frames.lastError());
        Q_EMIT grabFailed();
        return std::nullopt;
    }
    // The still shares the stream's memory, lent to it until every holder
    // let go (no copy of the frame here): the next grab meanwhile uses
    // another stream.
    QImage image = m_frames.handOver(snapshot.image, primary->geometry.translated(-snapshot.bounds.topLeft()));
    m_frames.releaseLater();
    if (image.isNull()) {
        logg(LogArea::capture, QStringLiteral("full-display grab failed — the primary monitor is outside the grab"));
        Q_EMIT grabFailed();
        return std::nullopt;
    }
    image.setDevicePixelRatio(ratioOf(*primary));
    return image;
}

void ScreenshotManager::grabFramesThen(std::function<void(DesktopSnapshot)> done) {
    m_grabbing = true;
    auto pending = std::make_shared<DesktopFrames::PendingGrab>(m_frames.beginGrab());
    m_grabQueue->async([this, pending, done = std::move(done)] {
        DesktopFrames::runGrab(*pending);
        QMetaObject::invokeMethod(
            this,
            [this, pending, done] {
                m_grabbing = false;
                done(m_frames.finishGrab(std::move(*pending)));
                serveWaiting();
            },
            Qt::QueuedConnection);
    });
}

void ScreenshotManager::completeLater(QObject *context, Completion completion, std::optional<QImage> image) {
    QMetaObject::invokeMethod(
        context,
        [completion = std::move(completion), image = std::move(image)] {
            if (completion) completion(image);
        },
        Qt::QueuedConnection);
}

void ScreenshotManager::captureFullDisplay(FullDisplayCompletion completion, ScreenGrabber::FileHandler beforeDecode) {
    const auto withoutFile = [completion](std::optional<QImage> image) {
        if (completion) completion(std::move(image), {});
    };
    if (m_session) {
        completeLater(this, withoutFile, captureFullDisplay());
        return;
    }
    if (m_grabbing) {
        waitForGrab([this, completion, beforeDecode] { captureFullDisplay(completion, beforeDecode); },
                    [withoutFile] { withoutFile(std::nullopt); });
        return;
    }
    if (m_grabber.opensStreamsSilently()) {
        grabFramesThen([this, withoutFile](DesktopSnapshot snapshot) { withoutFile(stillOf(snapshot)); });
        return;
    }
    m_grabbing = true;
    m_grabQueue->async([this, completion = std::move(completion), beforeDecode = std::move(beforeDecode)] {
        m_grabber.setFileHandler(beforeDecode);
        QImage image = m_grabber.grabFullDisplay(false);
        m_grabber.setFileHandler({});
        const GrabError error = m_grabber.lastError();
        // The desktop's own PNG of the picture, kept as the capture's file
        // where it can be, so the picture is not encoded a second time.
        QByteArray file = image.isNull() ? QByteArray() : m_grabber.lastGrabFile();
        QMetaObject::invokeMethod(
            this,
            [this, completion, image = std::move(image), file = std::move(file), error] {
                m_grabbing = false;
                if (image.isNull()) logGrabFailure("full-display grab", error);
                if (completion) completion(image.isNull() ? std::nullopt : std::optional<QImage>(image), file);
                serveWaiting();
            },
            Qt::QueuedConnection);
    });
}

void ScreenshotManager::capturePartial(Completion completion) {
    if (m_session) {
        // The user asked again: the selection on screen is the answer.
        logg(LogArea::capture, QStringLiteral("area selection — already on screen, brought to the front"));
        m_session->bringToFront();
        completeLater(this, std::move(completion), std::nullopt);
        return;
    }
    if (m_grabbing) {
        logg(LogArea::capture, QStringLiteral("area selection — waits for the grab under way"));
        waitForGrab([this, completion] { capturePartial(completion); },
                    [completion] {
                        if (completion) completion(std::nullopt);
                    });
        return;
    }
    QElapsedTimer timer;
    timer.start();
    if (!m_grabber.opensStreamsSilently()) {
        // The desktop answers a grab in its own time (a portal's screenshot):
        // the picture is awaited on a thread of its own, the selection shows
        // once it came.
        m_grabbing = true;
        m_grabQueue->async([this, timer, completion = std::move(completion)] {
            DesktopSnapshot snapshot = m_grabber.grabAllMonitors();
            const GrabError error = m_grabber.lastError();
            QMetaObject::invokeMethod(
                this,
                [this, timer, completion, snapshot = std::move(snapshot), error]() mutable {
                    m_grabbing = false;
                    if (snapshot.image.isNull()) {
                        logGrabFailure("area selection grab", error);
                        if (completion) completion(std::nullopt);
                    } else {
                        select(std::move(snapshot), std::move(completion), timer);
                    }
                    serveWaiting();
                },
                Qt::QueuedConnection);
        });
        return;
    }
    // The desktop is frozen before anything of ours is on screen. The server
    // copies it into the stream's memory in its own time (hundreds of
    // milliseconds when it waits for a CPU): the copy is awaited on the grab
    // thread while this one goes on, and the selection shows once it came.
    // The frozen picture stays in the stream's memory while the selection
    // shows it: no copy of the whole desktop, only of the part chosen. It is
    // lent out of the stream, so the memory stays for as long as anything
    // reads it: the overlays' dimming jobs may still be on a band of rows
    // after the selection ended (their cancel never waits for them).
    grabFramesThen([this, timer, completion = std::move(completion)](DesktopSnapshot snapshot) mutable {
        if (!snapshot.image.isNull()) snapshot.image = m_frames.handOver(snapshot.image, snapshot.image.rect());
        if (snapshot.image.isNull()) {
            logGrabFailure("area selection grab", m_frames.lastError());
            Q_EMIT grabFailed();
            if (completion) completion(std::nullopt);
            return;
        }
        m_frames.keep();
        select(std::move(snapshot), std::move(completion), timer);
    });
}

void ScreenshotManager::waitForGrab(std::function<void()> goOn, std::function<void()> end) {
    const quint64 id = m_nextWaiting++;
    m_waiting.push_back({id, std::move(goOn), std::move(end)});
    // The display server answers every grab of a stream: only a desktop that
    // is asked (a portal's dialog) may keep a request waiting for good.
    if (m_grabber.opensStreamsSilently()) return;
    QTimer::singleShot(kWaitForGrabMs, this, [this, id] {
        const auto waiting =
            std::find_if(m_waiting.begin(), m_waiting.end(), [id](const WaitingRequest &w) { return w.id == id; });
        if (waiting == m_waiting.end()) return;
        const std::function<void()> end = std::move(waiting->end);
        m_waiting.erase(waiting);
        logg(LogArea::capture,
             QStringLiteral("capture request ended — the grab before it has not answered in %1ms").arg(kWaitForGrabMs));
        if (end) end();
        Q_EMIT requestTurnedAway();
    });
}

void ScreenshotManager::serveWaiting() {
    while (!m_grabbing && !m_waiting.empty()) {
        const std::function<void()> goOn = std::move(m_waiting.front().goOn);
        m_waiting.erase(m_waiting.begin());
        if (goOn) goOn();
    }
}

void ScreenshotManager::select(DesktopSnapshot snapshot, Completion completion, QElapsedTimer timer) {
    QList<WindowFrame> windows = m_windows.frontToBack();
    const qint64 grabbed = timer.elapsed();

    m_session = new AreaSelectionSession(
        std::move(snapshot), std::move(windows), [this](const MonitorInfo &monitor) { return overlayFor(monitor); },
        this);
    connect(m_session, &AreaSelectionSession::inputRefused, this, &ScreenshotManager::selectionInputRefused);
    auto frozen = std::make_shared<QString>(QStringLiteral("none"));
    connect(m_session, &AreaSelectionSession::shown, this, [this, timer, grabbed, frozen] {
        logg(LogArea::capture, QStringLiteral("area selection shown — grab %1ms, frozen frame %2, painted %3ms")
                                   .arg(grabbed)
                                   .arg(*frozen)
                                   .arg(timer.elapsed()));
        Q_EMIT selectionShown();
    });
    connect(m_session, &AreaSelectionSession::finished, this,
            [this, completion = std::move(completion)](std::optional<QImage> image) {
                if (image && m_session) m_lastArea = m_session->chosenRect();
                if (m_session) m_session->deleteLater();
                m_session = nullptr;
                m_frames.releaseLater();
                completeLater(this, completion, std::move(image));
            });
    m_session->start();
    if (m_session && showFrozenAhead()) *frozen = QStringLiteral("%1ms").arg(timer.elapsed());
    if (m_session) Q_EMIT selectionStarted();
}
