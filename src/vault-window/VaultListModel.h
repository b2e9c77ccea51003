#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/VaultDateSections.h"

#include <QAbstractListModel>
#include <QUuid>

#include <vector>

// The sidebar's rows as one flat list: each date section's header row
// followed by its capture rows. The records themselves stay in the store;
// rows point into the record list last given.
class VaultListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { RecordIdRole = Qt::UserRole + 1, IsHeaderRole };

    struct Row {
        bool header = false;
        int section = 0;
        int record = -1;  // index into the records, for capture rows
    };

    using QAbstractListModel::QAbstractListModel;

    // `sections` hold indexes into `records`, which must stay alive and
    // unchanged until the next call. When the rows are the same captures
    // under the same headers as before (a retitle, new recognised text),
    // the rows are only repainted, so selection and scrolling stay as they
    // are; otherwise the model resets. True on a reset.
    bool setContent(const std::vector<CaptureHistoryRecord> *records,
                    const std::vector<VaultDateSections::Section> &sections);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const Row &row(int row) const { return m_rows[size_t(row)]; }
    const CaptureHistoryRecord *recordAt(int row) const;
    QString sectionTitle(int section) const { return m_titles[size_t(section)]; }
    int sectionCount(int section) const { return m_counts[size_t(section)]; }
    // The row of a capture, or -1.
    int rowOf(const QUuid &id) const;
    // Repaints the row of one capture (its thumbnail arrived).
    void refreshRecord(const QUuid &id);

private:
    const std::vector<CaptureHistoryRecord> *m_records = nullptr;
    std::vector<Row> m_rows;
    std::vector<QString> m_titles;
    std::vector<int> m_counts;
    std::vector<QUuid> m_rowIds;  // null for headers
    QHash<QUuid, int> m_rowOfId;
};
