/*
 * Switches Do Not Disturb around a recording by splitting the work in two: the begin and end calls
 * only update the session state under a lock, and the slow backend calls follow on a serial queue
 * in the same order. A flag beside the session id records that a session owes a turn-off, and it
 * passes to whichever session is open. The marker file carries the same debt across a crash.
 * Configuration checks use a queue and a cached answer of their own.
 */
#include "core/DNDManager.h"

#include "support/AppLog.h"
#include "platform/desktop/DndBackend.h"
#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

QString describe(const DndError &error) {
    return safeLogDescription(error.domain, error.code);
}

}  // namespace

DNDManager::DNDManager(std::unique_ptr<DndBackend> backend, QString markerPath, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_markerPath(std::move(markerPath)) {
    // Queued before any session can be, so leftovers of a crash are cleared first. Otherwise the
    // first session would find Do Not Disturb on, take it for the user's choice and leave it on.
    m_sessionQueue.async([this] { restoreInterruptedSession(); });
}

DNDManager::~DNDManager() {
    forgetShared(this);
    // Queued work captures `this`, so both queues must be empty before the members go.
    m_checkQueue.drain();
    m_sessionQueue.drain();
}

QString DNDManager::defaultMarkerPath() {
    return AppPaths::supportDir() + QStringLiteral("/dnd-session.json");
}

void DNDManager::prepareFocusStatus(const std::function<void()> &completion) {
    if (completion) completion();
}

void DNDManager::beginRecordingSession() {
    const QUuid id = QUuid::createUuid();
    {
        std::lock_guard lock(m_sessionLock);
        // A session replacing one that never ended takes over its duty to
        // turn Do Not Disturb off; dropping the flag would leave it on.
        const bool carried = m_activeSessionID.has_value() && m_activeSessionChangedFocus;
        // If A turned it on and B begins without A ending, B starts with the flag set: its
        // startSession() returns early, and ending B turns it off.
        m_activeSessionID = id;
        m_activeSessionChangedFocus = carried;
    }
    m_sessionQueue.async([this, id] { startSession(id); });
}

void DNDManager::startSession(const QUuid &id) {
    {
        // The lock is held only for this look, never across a backend call, so the main thread
        // does not wait for the desktop.
        std::lock_guard lock(m_sessionLock);
        // Ended (or replaced) before its turn came: nothing to switch. Also
        // nothing to do when an earlier session's Do Not Disturb is carried.
        if (m_activeSessionID != id || m_activeSessionChangedFocus) return;
    }
    const DndAvailability availability = m_backend->availability();
    if (!availability.available) {
        logg(LogArea::recorder,
             QStringLiteral("auto DND skipped — Do Not Disturb unavailable (%1)").arg(m_backend->name()));
        return;
    }
    const DndState state = m_backend->currentState();
    if (!state.ok) {
        logg(LogArea::recorder, QStringLiteral("auto DND skipped — state unreadable ") + describe(state.error));
        return;
    }
    // The flag stays false here, so the end of the session leaves the user's setting on.
    if (state.on) {
        logg(LogArea::recorder, QStringLiteral("auto DND preserved an existing Focus"));
        return;
    }
    // The marker goes first, so a crash right after turning on is repaired.
    if (m_backend->persistsAfterExit() && !writeMarker())
        logg(LogArea::recorder,
             QStringLiteral("auto DND marker not written — the setting is restored at the end only"));
    const DndResult result = m_backend->turnOn();
    if (!result.ok) {
        logg(LogArea::recorder, QStringLiteral("auto DND could not turn on — ") + describe(result.error));
        // Nothing was switched, so a marker left behind would make the next start turn off a
        // setting the user chose later.
        removeMarker();
        return;
    }
    bool anyOpen = false;
    {
        std::lock_guard lock(m_sessionLock);
        // If A ended and B began during turnOn(), B inherits the flag here, and its own queued
        // startSession() then has nothing to do.
        anyOpen = m_activeSessionID.has_value();
        // Whichever session is open now (this one or a newer one) turns it off.
        if (anyOpen) m_activeSessionChangedFocus = true;
    }
    // The recording stopped while we were turning it on: undo at once.
    if (!anyOpen) turnOffNow();
}

void DNDManager::endRecordingSession() {
    bool turnOff = false;
    {
        std::lock_guard lock(m_sessionLock);
        // Read and cleared in one locked step, so the turn-off has one owner. While turnOn() is
        // still running the flag is false and nothing is queued here; startSession() then finds no
        // open session and undoes the switch itself.
        turnOff = m_activeSessionID.has_value() && m_activeSessionChangedFocus;
        m_activeSessionID.reset();
        m_activeSessionChangedFocus = false;
    }
    // Uses the session queue, so a recording begun right afterwards switches on only after this
    // turn-off has run.
    if (turnOff) m_sessionQueue.async([this] { turnOffNow(); });
}

void DNDManager::turnOffNow() {
    const DndResult result = m_backend->turnOff();
    if (!result.ok) {
        // The marker stays, so the next start tries again.
        logg(LogArea::recorder, QStringLiteral("auto DND could not turn off — ") + describe(result.error));
        return;
    }
    removeMarker();
}

void DNDManager::checkConfiguration(bool forceRefresh, std::function<void(const DNDConfiguration &)> completion) {
    if (!forceRefresh) {
        std::optional<DNDConfiguration> cached;
        {
            std::lock_guard lock(m_cacheLock);
            // Copied out so the completion runs without the lock and may call back into the
            // manager.
            cached = m_cachedConfiguration;
        }
        if (cached) {
            if (completion) completion(*cached);
            return;
        }
    }
    QPointer<DNDManager> self(this);
    m_checkQueue.async([this, self, completion = std::move(completion)] {
        DNDConfiguration result;
        result.backend = m_backend->name();
        const DndAvailability availability = m_backend->availability();
        if (!availability.available) {
            // An unavailable desktop is cached like a good answer, so only a forced refresh asks
            // the backend again.
            result.reason = availability.reason;
        } else {
            const DndState state = m_backend->currentState();
            result.configured = state.ok;
            if (!state.ok) {
                logg(LogArea::recorder, QStringLiteral("could not inspect DND — ") + describe(state.error));
                result.reason = QStringLiteral("Quibra couldn't read this desktop's Do Not Disturb setting.");
            }
        }
        {
            std::lock_guard lock(m_cacheLock);
            m_cachedConfiguration = result;
        }
        // Posted to the manager's own thread; if the manager is destroyed before delivery, the
        // completion does not run.
        QMetaObject::invokeMethod(
            this,
            [self, completion, result] {
                if (self && completion) completion(result);
            },
            Qt::QueuedConnection);
    });
}

void DNDManager::waitForPendingWork() {
    m_checkQueue.drain();
    m_sessionQueue.drain();
}

bool DNDManager::writeMarker() {
    // An empty path turns the marker off altogether: the session still runs, but a crash leaves
    // nothing to restore from.
    if (m_markerPath.isEmpty()) return false;
    if (!AppPaths::ensurePrivateDir(QFileInfo(m_markerPath).absolutePath())) return false;
    const QJsonObject marker{{QStringLiteral("backend"), m_backend->name()}};
    return AtomicFile::write(m_markerPath, QJsonDocument(marker).toJson(QJsonDocument::Compact)).ok;
}

void DNDManager::removeMarker() {
    if (!m_markerPath.isEmpty()) QFile::remove(m_markerPath);
}

void DNDManager::restoreInterruptedSession() {
    if (m_markerPath.isEmpty() || !QFileInfo::exists(m_markerPath)) return;
    QFile file(m_markerPath);
    QString backend;
    // A file that cannot be opened or parsed, or has no backend name, leaves `backend` empty and
    // is discarded below.
    if (file.open(QIODevice::ReadOnly))
        backend = QJsonDocument::fromJson(file.read(4096)).object().value(QStringLiteral("backend")).toString();
    file.close();
    if (backend.isEmpty()) {
        removeMarker();  // unreadable: nothing we could act on
        return;
    }
    // Another desktop than the one that was switched: leave the marker for
    // a start on that desktop.
    if (backend != m_backend->name() || !m_backend->persistsAfterExit()) return;
    const DndState state = m_backend->currentState();
    // The marker stays when the state cannot be read or the turn-off fails, so a later start can
    // try again.
    if (!state.ok) {
        logg(LogArea::recorder, QStringLiteral("auto DND restore failed — ") + describe(state.error));
        return;
    }
    // When it is already off, only the marker has to go.
    if (state.on) {
        const DndResult result = m_backend->turnOff();
        if (!result.ok) {
            logg(LogArea::recorder, QStringLiteral("auto DND restore failed — ") + describe(result.error));
            return;
        }
        logg(LogArea::recorder, QStringLiteral("auto DND restored after an interrupted recording"));
    }
    removeMarker();
}
