#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/VaultDateSections.h"
#include "vault-window/VaultRecordFilter.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

// What the vault window lists: the store's records that pass the kind filter
// and the search, in store order, grouped into date sections. It reads the
// store's list (which outlives it) and is rebuilt by the window whenever the
// list, the criteria or the day change. No widgets: tests use it directly.
class VaultListing {
public:
    // The search index is made on first need (a search, a kind filter, or
    // `index()`): a window opening unfiltered lists its records without it.
    VaultListing(const std::vector<CaptureHistoryRecord> &records, QLocale locale, QTimeZone zone);

    // Makes the search index now, if not made yet (once the window shows, so
    // the first search finds it ready).
    void index();
    bool isIndexed() const { return m_indexed; }
    // The store's list changed: the search index follows it.
    void recordsChanged() {
        if (m_indexed) m_filter.update(m_records);
    }
    // False when the criterion is unchanged (nothing to rebuild).
    bool setSearchText(const QString &text);
    bool setKindFilter(std::optional<CaptureHistoryKind> kind);
    QString searchText() const { return m_searchText; }
    std::optional<CaptureHistoryKind> kindFilter() const { return m_kindFilter; }

    // Filters and sections anew, with `now` deciding the date sections.
    void rebuild(const QDateTime &now);
    // True when rebuild() would wait for the search index (a search over a
    // large vault whose texts are still being folded); whenReady() then
    // calls `done` on `context`'s thread once it would not (or the records
    // changed meanwhile: ask again).
    bool rebuildWouldWait();
    void whenReady(QObject *context, std::function<void()> done);

    // Indexes into the store's list of the records that pass, in its order.
    const std::vector<int> &filtered() const { return m_filtered; }
    // The sections, their items indexes into the store's list.
    const std::vector<VaultDateSections::Section> &sections() const { return m_sections; }
    bool isEmpty() const { return m_filtered.empty(); }
    std::vector<CaptureHistoryRecord> filteredRecords() const;
    std::optional<QUuid> firstId() const;
    // The selection kept while it passes; otherwise the first record, or none.
    std::optional<QUuid> normalized(const std::optional<QUuid> &selection) const;
    // The record the detail pane shows for `selection` (see VaultSelection).
    const CaptureHistoryRecord *selected(const std::optional<QUuid> &selection) const;
    // Any listed record of the store, filtered or not.
    const CaptureHistoryRecord *recordWithId(const QUuid &id) const;

    // "3:07 PM" today, "Yesterday, 9:15 PM", … and when those must change.
    QString dateText(const QDateTime &date, const QDateTime &now) const { return m_dates.formattedDate(date, now); }
    QDateTime nextMidnight(const QDateTime &now) const { return m_dates.nextMidnight(now); }

private:
    const std::vector<CaptureHistoryRecord> &m_records;
    VaultRecordFilter m_filter;
    VaultDateSections m_dates;
    QString m_searchText;
    std::optional<CaptureHistoryKind> m_kindFilter;
    std::vector<int> m_filtered;
    std::vector<VaultDateSections::Section> m_sections;
    bool m_indexed = false;
};
