/*
 * Turns the store's record list into the filtered, date-sectioned listing. The setters only store
 * a criterion and report whether it changed; rebuild() then refills m_filtered and m_sections
 * together. Both hold positions in the store's list, so once that list changes they are stale
 * until recordsChanged() and then rebuild() have run, in that order.
 */
#include "vault-window/VaultListing.h"

VaultListing::VaultListing(const std::vector<CaptureHistoryRecord> &records, QLocale locale, QTimeZone zone)
    : m_records(records), m_dates(std::move(locale), std::move(zone)) {}

void VaultListing::index() {
    if (m_indexed) return;
    m_filter.update(m_records);
    m_indexed = true;
}

bool VaultListing::setSearchText(const QString &text) {
    if (m_searchText == text) return false;
    m_searchText = text;
    return true;
}

bool VaultListing::setKindFilter(std::optional<CaptureHistoryKind> kind) {
    if (m_kindFilter == kind) return false;
    m_kindFilter = kind;
    return true;
}

// A search of only spaces trims to nothing, and a kind filter reads no folded text, so neither has
// to wait.
bool VaultListing::rebuildWouldWait() {
    if (VaultRecordFilter::normalizedQuery(m_searchText).isEmpty()) return false;
    index();
    return m_filter.hasUnfolded();
}

// With nothing left to fold, `done` runs at once, before this returns.
void VaultListing::whenReady(QObject *context, std::function<void()> done) {
    index();
    m_filter.foldInBackground(context, std::move(done));
}

void VaultListing::rebuild(const QDateTime &now) {
    std::vector<qint64> dates;
    // Once made, the index serves unfiltered lists too, so it must already match the store here.
    if (!m_indexed && !m_kindFilter && VaultRecordFilter::normalizedQuery(m_searchText).isEmpty()) {
        // Every record passes: no index needed to list them.
        m_filtered.resize(m_records.size());
        dates.reserve(m_records.size());
        for (int i = 0; i < int(m_records.size()); ++i) {
            m_filtered[size_t(i)] = i;
            dates.push_back(m_records[size_t(i)].createdAt.toMSecsSinceEpoch());
        }
    } else {
        index();
        m_filtered = m_filter.filter(m_kindFilter, m_searchText);
        dates.reserve(m_filtered.size());
        // The index has one entry per record, in store order, so its positions are valid in
        // m_records too.
        for (int index : m_filtered) dates.push_back(m_filter.createdMsecs(index));
    }
    // With m_filtered {2, 5, 9}, a section item of 1 becomes 5 below.
    m_sections = m_dates.sectionsFromMsecs(dates, now);
    // Sections index the dates given; the views want the store's indexes.
    for (auto &section : m_sections)
        for (int &item : section.items) item = m_filtered[size_t(item)];
}

std::vector<CaptureHistoryRecord> VaultListing::filteredRecords() const {
    std::vector<CaptureHistoryRecord> out;
    out.reserve(m_filtered.size());
    for (int index : m_filtered) out.push_back(m_records[size_t(index)]);
    return out;
}

std::optional<QUuid> VaultListing::firstId() const {
    if (m_filtered.empty()) return std::nullopt;
    return m_records[size_t(m_filtered.front())].id;
}

std::optional<QUuid> VaultListing::normalized(const std::optional<QUuid> &selection) const {
    std::vector<QUuid> ids;
    ids.reserve(m_filtered.size());
    for (int index : m_filtered) ids.push_back(m_records[size_t(index)].id);
    return VaultSelection::normalized(selection, ids);
}

// Searches all the records, so a selection the filter hides is still found; normalized() would
// replace it with the first listed.
const CaptureHistoryRecord *VaultListing::selected(const std::optional<QUuid> &selection) const {
    return VaultSelection::selectedRecord(m_records, m_filtered, selection);
}

const CaptureHistoryRecord *VaultListing::recordWithId(const QUuid &id) const {
    for (const CaptureHistoryRecord &record : m_records)
        if (record.id == id) return &record;
    return nullptr;
}
