#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include "support/LocalThreadPool.h"
#include "support/ParallelLoop.h"

#include <QHash>
#include <QTimer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The vault window's filtering rules: a kind filter and a search over the
// title, the kind's name, the detail line and the recognised text (never the
// caption), case-insensitive, in store order.
//
// The searchable text of each record is case-folded once, when the record
// changes, and kept as UTF-8; a keystroke then only scans bytes. Folding runs
// on worker threads a moment after the records arrive, so opening the window
// does not wait for it nor share the cores with it: only a search that comes
// first waits, for what is left. A query that extends an earlier one
// (typing a word) only looks at that one's matches, and the results of the
// last queries are kept, so deleting letters again costs nothing. Each
// record also keeps a bit set of the byte pairs and triples in its text, so
// a scan skips at once the records that cannot hold the query.
//
// The workers are the filter's own: Qt's raster painting hands large fills
// to the global thread pool and waits for them, so long work queued there
// would stall the window's repaints. Their threads are started through
// LibraryLoadGate (ParallelLoop), never behind one of our library loads.
class VaultRecordFilter {
public:
    // "Screenshot", "Scroll Snip", "Video".
    static QString kindName(CaptureHistoryKind kind);
    // The query as matched: trimmed at both ends, inner spaces kept.
    static QString normalizedQuery(const QString &searchText);
    // The folded form searched and matched: case-folded UTF-8.
    static std::string folded(const QString &text);

    VaultRecordFilter();
    VaultRecordFilter(const VaultRecordFilter &) = delete;
    VaultRecordFilter &operator=(const VaultRecordFilter &) = delete;
    // Waits for the folding under way.
    ~VaultRecordFilter();

    // Brings the entries up to date with `records` (store order); records
    // whose searchable fields did not change keep their folded texts.
    void update(const std::vector<CaptureHistoryRecord> &records);

    // Indexes into the records last given to update(), in their order, of the
    // records that pass `kind` (all kinds when nullopt) and `searchText`.
    std::vector<int> filter(std::optional<CaptureHistoryKind> kind, const QString &searchText);

    // One-shot form for callers without an index.
    static std::vector<int> filter(const std::vector<CaptureHistoryRecord> &records,
                                   std::optional<CaptureHistoryKind> kind, const QString &searchText);

    int size() const { return int(m_entries.size()); }
    // A record's creation time in milliseconds since the epoch, read once
    // per change like the texts: the date sections need nothing else.
    qint64 createdMsecs(int index) const { return m_entries[size_t(index)].createdMs; }
    // Blocks until every entry is folded (tests, and before a search).
    void waitForFolding();
    // True while some entry is not folded yet: a search now would wait.
    bool hasUnfolded() const;
    // Folds what is left on every search worker and then calls `done` on
    // `context`'s thread, so a search that comes while a large vault is
    // still being folded waits without holding up the window. `done` also
    // runs when new records cut that work short; it runs at once when
    // nothing is left to fold.
    void foldInBackground(QObject *context, std::function<void()> done);

private:
    struct GramBits;
    // What the detail line is made of.
    struct DetailFields {
        int64_t width = 0, height = 0;
        std::optional<int64_t> duration;
        std::optional<QString> resolution;
        std::optional<int64_t> fps;
        bool operator==(const DetailFields &) const = default;
    };
    struct Entry {
        QUuid id;
        CaptureHistoryKind kind = CaptureHistoryKind::screenshot;
        qint64 createdMs = 0;
        // The fields the folded text was made from, to notice changes.
        DetailFields fields;
        QString title;
        std::optional<QString> ocr;
        // Folded fields, each ended by a NUL so no match spans two fields.
        std::string folded;
        // The byte pairs and triples of `folded`, hashed into bits.
        std::shared_ptr<const GramBits> grams;
        bool isFolded = false;
    };
    struct Memo {
        std::optional<CaptureHistoryKind> kind;
        std::string needle;
        std::vector<int> matches;
    };
    static void fold(Entry &entry);
    // Folds `entries` on `pool`'s threads, less `helpers` for the threads
    // that will wait for it (and fold meanwhile).
    static ParallelLoop foldAll(QThreadPool *pool, std::vector<Entry *> entries, int helpers = 0);
    std::vector<int> scan(const std::vector<int> *candidates, std::optional<CaptureHistoryKind> kind,
                          const std::string &needle) const;
    void remember(std::optional<CaptureHistoryKind> kind, const std::string &needle, const std::vector<int> &matches);

    LocalThreadPool m_workers;
    LocalThreadPool m_background;
    static constexpr int kFoldDelayMs = 400;
    QTimer m_foldTimer;
    std::vector<Entry> m_entries;
    // Entries a background job folds; the job's handle.
    std::vector<Entry *> m_pending;
    ParallelLoop m_folding;
    // The job under way folds for a waiting search (on every worker).
    bool m_foldingForSearch = false;
    // The latest searches, newest last, to answer or narrow the next one.
    std::vector<Memo> m_memos;
};

namespace VaultSelection {

// The selection kept while `selection` is one of `filteredIDs`; otherwise
// the first filtered record, or none when nothing passes.
std::optional<QUuid> normalized(const std::optional<QUuid> &selection, const std::vector<QUuid> &filteredIDs);

// The record the detail pane shows: the selected one, looked up among all
// records; else the first filtered record; else none.
const CaptureHistoryRecord *selectedRecord(const std::vector<CaptureHistoryRecord> &records,
                                           const std::vector<int> &filtered, const std::optional<QUuid> &selection);

}  // namespace VaultSelection
