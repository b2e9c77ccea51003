#pragma once

#include "capture/vault/CaptureMoveJournal.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <vector>

// Moves or copies capture files into another folder (after the user chose
// a new save folder) without ever leaving a half file under a real name and
// without replacing any file there:
// - a move within one file system is a rename that refuses to replace;
// - otherwise the file is copied to a hidden temporary in the new folder,
//   flushed, given the original's rights and times (the time stands in for
//   the creation date when the index has to be rebuilt), renamed into
//   place, and only then is the old file removed.
// A copy cut short (a full disk, a crash) leaves at most the hidden
// temporary, which the next folder scan removes; the original stays.
// The new folder is flushed once per batch rather than once per file; the
// originals of copies are removed only after that flush, so a crash never
// finds a capture gone from both folders.
// Before each batch the names it will take in the new folder are chosen and
// handed to the journal writer (with how the earlier batches ended); a batch
// whose journal could not be written does not start. A capture is only ever
// placed under the name its journal entry holds, so a relocation cut short
// can be finished or rolled back from the journal (CaptureMoveRecovery).
// Runs on the sync queue; touches no state of the store.
class CaptureRelocator {
public:
    enum class Mode { move, copy };

    // Copies every byte of the open file `from` into the open file `to`;
    // false with errno in *error. Tests put in one that fails midway.
    using CopyStep = std::function<bool(int from, int to, int *error)>;
    // Stores the journal; false when it could not be written.
    using JournalWriter = std::function<bool(const CaptureMoveJournal::Journal &)>;

    struct Item {
        QUuid id;
        QString path;
    };
    struct Outcome {
        QUuid id;
        bool ok = false;
        QString destination;  // where the capture now is, when ok
        int errorCode = 0;    // errno of the failing step, when not ok
    };

    explicit CaptureRelocator(CopyStep copy = {});

    // The item's file into `folder`, under its own name or, when that is
    // taken on disk or in `reserved` (comparable paths other records name),
    // "name 2.ext", "name 3.ext", … The destination joins `reserved`.
    Outcome relocate(const Item &item, const QString &folder, Mode mode, QSet<QString> &reserved) const;
    // The items in order, as relocate() does each, in batches, each batch
    // journalled first through `journal` (when given); stops before the
    // next item once `stop` says so (what moved by then is reported).
    std::vector<Outcome> relocateAll(const std::vector<Item> &items, const QString &folder, Mode mode,
                                     QSet<QString> &reserved, const std::function<bool()> &stop = {},
                                     const JournalWriter &journal = {}) const;

    // Items relocated per batch (and per journal update).
    static constexpr size_t kBatch = 64;

    // The copy used unless a test replaces it: in the kernel where it can.
    static bool copyAll(int from, int to, int *error);

    // The temporary name a copy into `folder` is written under first.
    static QString temporaryPath(const QString &folder, const QString &fileName);

private:
    // Originals of copies waiting for the new folder's flush before removal.
    using PendingRemovals = std::vector<QString>;
    Outcome relocateFile(const Item &item, const QString &destination, Mode mode, PendingRemovals &removals) const;
    int copyIntoPlace(const QString &source, const QString &destination) const;

    CopyStep m_copy;
};
