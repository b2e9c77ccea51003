#include "capture/ScreenshotManager.h"

#include "capture/AreaSelectionSession.h"
#include "capture/ClipboardImage.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/TopLevelWindows.h"
#include "support/AppLog.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

namespace {

void logGrabFailure(const char *what, const GrabError &error) {
    logg(LogArea::capture, QStringLiteral("%1 failed — ").arg(QLatin1String(what)) +
                               safeLogDescription(QStringLiteral("ScreenGrabber"), static_cast<long long>(error.code)));
}

}  // namespace

ScreenshotManager::ScreenshotManager(ScreenGrabber &grabber, TopLevelWindows &windows, QObject *parent)
    : QObject(parent), m_grabber(grabber), m_windows(windows) {}

ScreenshotManager::~ScreenshotManager() {
    // A selection still on screen ends with nothing; its completion is
    // dropped with this object's queued calls, the session with its children.
    if (m_session) m_session->cancel();
}

bool ScreenshotManager::isSelecting() const {
    return !m_session.isNull();
}

AreaSelectionSession *ScreenshotManager::currentSelection() const {
    return m_session.data();
}

std::optional<QImage> ScreenshotManager::imageFromClipboard() const {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) return std::nullopt;
    return ClipboardImage::fromMimeData(*data);
}

std::optional<QImage> ScreenshotManager::captureFullDisplay() {
    QImage image = m_grabber.grabFullDisplay(false);
    if (image.isNull()) {
        logGrabFailure("full-display grab", m_grabber.lastError());
        return std::nullopt;
    }
    return image;
}

void ScreenshotManager::completeLater(QObject *context, Completion completion, std::optional<QImage> image) {
    QMetaObject::invokeMethod(
        context,
        [completion = std::move(completion), image = std::move(image)] {
            if (completion) completion(image);
        },
        Qt::QueuedConnection);
}

void ScreenshotManager::capturePartial(Completion completion) {
    if (m_session) {
        completeLater(this, std::move(completion), std::nullopt);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // The desktop is frozen before anything of ours is on screen, and the
    // windows are listed at the same moment so a click takes what the user
    // sees in the frozen picture.
    DesktopSnapshot snapshot = m_grabber.grabAllMonitors();
    if (snapshot.image.isNull()) {
        logGrabFailure("area selection grab", m_grabber.lastError());
        completeLater(this, std::move(completion), std::nullopt);
        return;
    }
    QList<WindowFrame> windows = m_windows.frontToBack();
    const qint64 grabbed = timer.elapsed();

    m_session = new AreaSelectionSession(std::move(snapshot), std::move(windows), this);
    connect(m_session, &AreaSelectionSession::shown, this, [this, timer, grabbed] {
        logg(LogArea::capture,
             QStringLiteral("area selection shown — grab %1ms, on screen %2ms").arg(grabbed).arg(timer.elapsed()));
        Q_EMIT selectionShown();
    });
    connect(m_session, &AreaSelectionSession::finished, this,
            [this, completion = std::move(completion)](std::optional<QImage> image) {
                if (m_session) m_session->deleteLater();
                m_session = nullptr;
                completeLater(this, completion, std::move(image));
            });
    m_session->start();
}
