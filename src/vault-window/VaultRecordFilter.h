#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <string>
#include <vector>

// The vault window's filtering rules: a kind filter and a search over the
// title, the kind's name, the detail line and the recognised text (never the
// caption), case-insensitive, in store order.
//
// The searchable text of each record is case-folded once, when the record
// changes, and kept as UTF-8; a keystroke then only scans bytes. A query that
// extends the previous one (typing a word) only looks at the previous matches.
class VaultRecordFilter {
public:
    // "Screenshot", "Scroll Snip", "Video".
    static QString kindName(CaptureHistoryKind kind);
    // The query as matched: trimmed at both ends, inner spaces kept.
    static QString normalizedQuery(const QString &searchText);

    // Brings the folded texts up to date with `records` (store order);
    // records whose searchable fields did not change keep their texts.
    void update(const std::vector<CaptureHistoryRecord> &records);

    // Indexes into the records last given to update(), in their order, of the
    // records that pass `kind` (all kinds when nullopt) and `searchText`.
    std::vector<int> filter(std::optional<CaptureHistoryKind> kind, const QString &searchText);

    // One-shot form for callers without an index.
    static std::vector<int> filter(const std::vector<CaptureHistoryRecord> &records,
                                   std::optional<CaptureHistoryKind> kind, const QString &searchText);

    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QUuid id;
        CaptureHistoryKind kind = CaptureHistoryKind::screenshot;
        // The fields the folded text was made from, to notice changes.
        QString title;
        QString detail;
        std::optional<QString> ocr;
        // Folded fields, each ended by a NUL so no match spans two fields.
        std::string folded;
    };
    static std::string fold(const Entry &entry);

    std::vector<Entry> m_entries;
    // The last search, to narrow the next one when it extends it.
    std::optional<CaptureHistoryKind> m_lastKind;
    std::string m_lastQuery;
    std::vector<int> m_lastMatches;
    bool m_lastValid = false;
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
