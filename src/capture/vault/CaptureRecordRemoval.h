#pragma once

#include "capture/vault/CaptureHistoryClearing.h"
#include "capture/vault/CaptureHistoryRecord.h"

#include <QDateTime>
#include <QObject>

#include <functional>

class CaptureHistorySavedEdits;
class CaptureRecordList;
class UserNotifier;
class VaultLayout;
class VaultSettings;

// Taking captures out of the vault: one at a time, all of them (at once or on
// a worker), and by retention (age and count of the captures in Media). A
// record goes once its file is in the Trash or gone, or when the file was
// never the vault's (outside its folders and the save folder: left where it
// is); its edit sidecars go with it. Files that failed to move keep their
// records and are reported to the user. Main thread only.
class CaptureRecordRemoval {
public:
    struct Context {
        CaptureRecordList &list;
        const VaultLayout &layout;
        const CaptureHistorySavedEdits &savedEdits;
        const VaultSettings &settings;
        UserNotifier *notifier = nullptr;  // may be null
        std::function<QDateTime()> now;
    };

    explicit CaptureRecordRemoval(Context context) : m_c(std::move(context)), m_clearing(m_c.layout) {}

    // True when the record's file lies inside Media (by path components).
    bool isManaged(const CaptureHistoryRecord &record) const;
    CaptureHistoryClearing::TrashOutcome moveToTrash(const CaptureHistoryRecord &record) const;
    // How many records name a file the vault would leave in place (the
    // user's own files): clearing takes them out of the vault only.
    int countLeftInPlace() const;

    // The body of the notice for `count` records that stayed; `first` is
    // one of the files that failed to move.
    static QString trashFailureBody(int count, const CaptureHistoryClearing::Failure &first);

    // Removes the listed record of `record.id` after moving its file to the
    // Trash; false (and a notice) when the move failed.
    bool deleteRecord(const CaptureHistoryRecord &record);
    // Removes every record whose file went to the Trash; gives how many stayed.
    int clear();
    // clear() with the files moved on a worker; see CaptureHistoryManager.
    bool clearInBackground(std::function<void(int done, int total)> progress,
                           std::function<void(int stayed)> completion, QObject *context);
    bool isClearing() const { return m_clearing.isRunning(); }

    // Applies retention to the list without announcing it.
    void prune();

private:
    int finishClear(const QList<CaptureHistoryClearing::Failure> &failures);
    void sendTrashFailureNotice(int count, const CaptureHistoryClearing::Failure &first) const;
    void sendLeftInPlaceNotice(const CaptureHistoryRecord &record) const;

    Context m_c;
    CaptureHistoryClearing m_clearing;
};
