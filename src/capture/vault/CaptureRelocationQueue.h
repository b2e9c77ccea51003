#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureHistoryRelocation.h"
#include "capture/vault/CaptureRelocator.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class CaptureFolderSync;
class CaptureRecordList;
class VaultLayout;

// Relocations after the user changed the save folder, one at a time: the
// files move on the sync queue (journalled), the records follow on the main
// thread, then finished() and a folder synchronisation. A change made while
// files still move waits for that relocation to end, so it starts from where
// the captures are then. Main thread only.
class CaptureRelocationQueue : public QObject {
    Q_OBJECT
public:
    using Mode = CaptureHistoryRelocation::Mode;
    struct Context {
        CaptureRecordList &list;
        const VaultLayout &layout;
        CaptureFolderSync &folderSync;
        // Waits until the index naming the records' places is on disk.
        std::function<void()> flushIndex;
        // Capture files may have changed without any record changing.
        std::function<void()> invalidateThumbnails;
    };

    explicit CaptureRelocationQueue(Context context, QObject *parent = nullptr);

    void saveDirectoryChanged(const QString &from, const QString &to, Mode mode);
    // For the store's teardown: relocations not yet started are dropped.
    void dropWaiting() { m_waiting.clear(); }

    // While files move or wait to.
    bool isRelocating() const { return m_running || !m_waiting.empty(); }

    // The relocation a crash cut short, to run again for the captures it
    // left in their old folder.
    struct Unfinished {
        QString from;
        QString to;
        Mode mode = Mode::move;
    };
    // At start, before any scan: finishes or rolls back the relocation a
    // crash cut short, as its journal says. When records changed, `saveNow`
    // writes them to the index before the journal is removed. Returns the
    // rest of the relocation when captures were kept at their old place.
    static std::optional<Unfinished> recoverInterrupted(const VaultLayout &layout,
                                                        std::vector<CaptureHistoryRecord> &records,
                                                        const std::function<void()> &saveNow);

Q_SIGNALS:
    // The file work finished and the records follow.
    void finished(int relocated, int failed);

private:
    void start(const QString &from, const QString &to, Mode mode);
    void finish(const std::vector<CaptureRelocator::Item> &items,
                const std::vector<CaptureRelocator::Outcome> &outcomes);

    struct Waiting {
        QString from;
        QString to;
        Mode mode;
    };
    Context m_c;
    bool m_running = false;
    std::deque<Waiting> m_waiting;
};
