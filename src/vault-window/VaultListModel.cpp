/*
 * Flattens date sections into one list of rows, each header followed by its records. Rows hold
 * indices into the caller's record vector, which the model points to but does not own, so the
 * vector must outlive its use here and setContent must be called again when its order changes. A
 * map from id to row serves lookups and single-row refreshes.
 */
#include "vault-window/VaultListModel.h"

// Returns true when the rows were reset, false when the list kept its shape and only its data was
// announced as changed.
bool VaultListModel::setContent(const std::vector<CaptureHistoryRecord> *records,
                                const std::vector<VaultDateSections::Section> &sections) {
    std::vector<Row> rows;
    std::vector<QString> titles;
    std::vector<int> counts;
    std::vector<QUuid> ids;
    // One row per header and one per item: sections with items {4, 7} and {2} give 2 + 3 = 5 rows.
    size_t total = sections.size();
    for (const auto &section : sections) total += section.items.size();
    rows.reserve(total);
    ids.reserve(total);
    for (int s = 0; s < int(sections.size()); ++s) {
        const auto &section = sections[size_t(s)];
        titles.push_back(section.title);
        counts.push_back(int(section.items.size()));
        rows.push_back({true, s, -1});
        // A null id stands for the header, keeping the ids in step with the rows.
        ids.emplace_back();
        for (int index : section.items) {
            rows.push_back({false, s, index});
            ids.push_back((*records)[size_t(index)].id);
        }
    }

    // Same ids in the same order: a reset would make views drop their selection and current row,
    // so it is avoided.
    const bool same = ids == m_rowIds && titles == m_titles && counts == m_counts;
    if (same) {
        // The pointer and the indices are replaced even so, as the same records may now lie
        // elsewhere.
        m_records = records;
        m_rows = std::move(rows);
        if (!m_rows.empty()) Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        return false;
    }
    // The members may change only between begin and end of the reset, as views must not read
    // half-replaced rows.
    beginResetModel();
    m_records = records;
    m_rows = std::move(rows);
    m_titles = std::move(titles);
    m_counts = std::move(counts);
    m_rowIds = std::move(ids);
    m_rowOfId.clear();
    m_rowOfId.reserve(int(m_rowIds.size()));
    for (int i = 0; i < int(m_rowIds.size()); ++i)
        if (!m_rows[size_t(i)].header) m_rowOfId.insert(m_rowIds[size_t(i)], i);
    endResetModel();
    return true;
}

int VaultListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Null for headers and rows out of range. The pointer leads into the caller's vector, so it should
// not be kept across a change there.
const CaptureHistoryRecord *VaultListModel::recordAt(int row) const {
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)].header || !m_records) return nullptr;
    return &(*m_records)[size_t(m_rows[size_t(row)].record)];
}

QVariant VaultListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Row &r = m_rows[size_t(index.row())];
    switch (role) {
        case IsHeaderRole:
            return r.header;
        case RecordIdRole:
            return r.header ? QVariant() : QVariant::fromValue(m_rowIds[size_t(index.row())]);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (r.header) return m_titles[size_t(r.section)];
            return recordAt(index.row())->title;
        default:
            return {};
    }
}

Qt::ItemFlags VaultListModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Enabled but not selectable, so a selection holds only records.
    if (m_rows[size_t(index.row())].header) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int VaultListModel::rowOf(const QUuid &id) const {
    // Headers are not in the map, so -1 means that no record row has this id.
    return m_rowOfId.value(id, -1);
}

// For a record changed in place; an id that is not listed is ignored.
void VaultListModel::refreshRecord(const QUuid &id) {
    const int row = rowOf(id);
    if (row >= 0) Q_EMIT dataChanged(index(row), index(row));
}
