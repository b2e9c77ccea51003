#pragma once

#include "support/SharedInstance.h"

#include "core/DNDConfiguration.h"
#include "support/SerialQueue.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DndBackend;

// Turns the desktop's Do Not Disturb on while a recording runs, through the
// desktop's backend (GNOME, KDE Plasma, Xfce). A session turns it on only
// when it was off, and turns it off at its end only when a session turned it
// on, so a Do Not Disturb the user chose is never touched.
//
// Where the switch outlives the process (GNOME, Xfce), a marker file notes
// that we turned it on; the next start turns it off again when a crash left
// it on.
//
// beginRecordingSession() and endRecordingSession() are called on the main
// thread and return at once: the backend's calls run on worker queues.
// Completions of checkConfiguration() arrive on the manager's thread.
class DNDManager : public QObject, public LentShared<DNDManager> {
    Q_OBJECT
public:
    DNDManager(std::unique_ptr<DndBackend> backend, QString markerPath, QObject *parent = nullptr);
    ~DNDManager() override;  // finishes queued backend work

    // $XDG_DATA_HOME/Quibra/dnd-session.json
    static QString defaultMarkerPath();

    // Nothing to ask on a Linux desktop: calls `completion` at once, on the
    // calling thread. Kept so the recorder's start-up sequence reads the same.
    void prepareFocusStatus(const std::function<void()> &completion);

    void beginRecordingSession();
    void endRecordingSession();

    // Whether the desktop's Do Not Disturb can be used: a backend exists and
    // answers. Unless `forceRefresh`, a completed earlier check answers at
    // once on the calling thread.
    void checkConfiguration(bool forceRefresh, std::function<void(const DNDConfiguration &)> completion);

    // Waits until queued backend work has run (quit, tests).
    void waitForPendingWork();

private:
    void startSession(const QUuid &id);
    void turnOffNow();
    void restoreInterruptedSession();
    bool writeMarker();
    void removeMarker();

    std::unique_ptr<DndBackend> m_backend;
    QString m_markerPath;

    std::mutex m_sessionLock;
    std::optional<QUuid> m_activeSessionID;
    bool m_activeSessionChangedFocus = false;

    std::mutex m_cacheLock;
    std::optional<DNDConfiguration> m_cachedConfiguration;

    // Declared last: destroyed (and drained) first, while the rest still exists.
    SerialQueue m_sessionQueue{QStringLiteral("com.dervan.quibra.dnd.session")};
    SerialQueue m_checkQueue{QStringLiteral("com.dervan.quibra.dnd.check")};
};
