/*
 * Runs one area selection at a time: it grabs the desktop, keeps the frames, opens a session on
 * the snapshot and, once that finishes, releases the frames and hands on the rectangle. The
 * session pointer doubles as the busy mark.
 */
#include "recording/session/FrozenDesktopAreaPicker.h"

#include "capture/AreaSelectionSession.h"
#include "capture/DesktopFrames.h"
#include "platform/x11/TopLevelWindows.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QTimer>

FrozenDesktopAreaPicker::FrozenDesktopAreaPicker(ScreenGrabber &grabber, TopLevelWindows &windows, QObject *parent)
    : QObject(parent), m_frames(std::make_unique<DesktopFrames>(grabber)), m_windows(windows) {}

FrozenDesktopAreaPicker::~FrozenDesktopAreaPicker() {
    if (m_session) m_session->cancel();
}

void FrozenDesktopAreaPicker::pick(const QString &hint, std::function<void(std::optional<QRect>)> completion) {
    const auto answer = [this, completion](std::optional<QRect> area) {
        // Answers come from the event loop, not from inside pick, on each path. With this object
        // as context, an answer still waiting is dropped when the picker is destroyed.
        QTimer::singleShot(0, this, [completion, area] { completion(area); });
    };
    if (m_session) {  // one selection at a time
        answer(std::nullopt);
        return;
    }
    Q_UNUSED(hint)  // the frozen-desktop overlay shows its own guidance
    DesktopSnapshot snapshot = m_frames->grab();
    if (snapshot.image.isNull()) {
        logg(LogArea::recorder,
             QStringLiteral("area selection unavailable — GrabError:%1").arg(int(m_frames->lastError().code)));
        answer(std::nullopt);
        return;
    }
    m_frames->keep();
    m_session = new AreaSelectionSession(std::move(snapshot), m_windows.frontToBack(), {}, this);
    connect(m_session, &AreaSelectionSession::finished, this, [this, answer](const std::optional<QImage> &) {
        std::optional<QRect> area = m_session ? m_session->chosenRect() : std::nullopt;
        // Both sides must exceed the limit: 10 × 200 is refused, 11 × 11 passes.
        if (area && (area->width() <= kMinimumSide || area->height() <= kMinimumSide)) area.reset();
        // The session is still emitting finished here, so its deletion has to wait for the event
        // loop.
        if (m_session) m_session->deleteLater();
        m_session = nullptr;
        m_frames->release();
        answer(area);
    });
    m_session->start();
}
