/*
 * Feeds the window's records to the list and the grid, and turns what the user does in either into
 * one set of signals. show() gives the sections to the view in use and an empty set to the other,
 * select() moves the highlight in both, and a user's pick goes out as chosen(). Highlight changes
 * made from here run under m_syncing, which listSelectionChanged() checks so that they are not
 * reported as picks. The records are held by reference: the vector must outlive this object, and
 * the sections must index its present contents.
 */
#include "vault-window/VaultRecordViews.h"

#include "vault-window/VaultGrid.h"
#include "vault-window/VaultListModel.h"
#include "vault-window/VaultSidebar.h"

#include <QScrollBar>

VaultRecordViews::VaultRecordViews(VaultSidebar &sidebar, const std::vector<CaptureHistoryRecord> &records, Marks marks,
                                   QObject *parent)
    : QObject(parent),
      m_sidebar(sidebar),
      m_records(records),
      m_model(new VaultListModel(this)),
      m_delegate(new RecordRowDelegate(this)) {
    // The lookup is called without a check, so cachedThumbnail has to be set: an empty
    // std::function would throw. The lambda keeps its own copy because `marks` ends with the
    // constructor.
    m_delegate->thumbnail = [cached = marks.cachedThumbnail](const CaptureHistoryRecord &record) {
        return cached(record.id, kRowThumbnailSize);
    };
    m_delegate->status = marks.status;
    VaultListView *list = m_sidebar.listView();
    list->setModel(m_model);
    list->setItemDelegate(m_delegate);
    // Must follow setModel(), which gives the view a new selection model; a connection to the
    // earlier one would not hear the clicks.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VaultRecordViews::listSelectionChanged);
    connect(list, &VaultListView::deleteRequested, this, &VaultRecordViews::deleteRequested);
    connect(list, &VaultListView::visibleRowsChanged, this, &VaultRecordViews::visibleChanged);

    VaultGrid *grid = m_sidebar.gridView();
    grid->thumbnail = [cached = marks.cachedThumbnail](const CaptureHistoryRecord &record) {
        return cached(record.id, kGridThumbnailSize);
    };
    // The same upload marks as the list rows.
    grid->status = [status = marks.status](const CaptureHistoryRecord &record) {
        // `status` may be empty here; the card then gets the marks of a default Status.
        const RecordRowDelegate::Status s = status ? status(record) : RecordRowDelegate::Status{};
        return VaultGrid::UploadStatus{s.isUploading, s.uploadFailed, s.uploadPaused};
    };
    connect(grid, &VaultGrid::cardClicked, this, [this](const QUuid &id) {
        m_sidebar.gridView()->setSelection(id);
        Q_EMIT chosen(id);
    });
    connect(grid, &VaultGrid::openRequested, this, &VaultRecordViews::openRequested);
    connect(grid, &VaultGrid::trashRequested, this, &VaultRecordViews::trashRequested);
    connect(grid, &VaultGrid::deleteRequested, this, &VaultRecordViews::deleteRequested);
    connect(grid, &VaultGrid::visibleCardsChanged, this, &VaultRecordViews::visibleChanged);
}

void VaultRecordViews::show(const std::vector<VaultDateSections::Section> &sections, bool grid,
                            const std::optional<QUuid> &selection) {
    // A named empty set lets both conditionals below choose between two existing vectors without
    // copying the sections.
    static const std::vector<VaultDateSections::Section> none;
    VaultGrid *cards = m_sidebar.gridView();
    cards->setContent(&m_records, grid ? sections : none);
    if (grid) cards->setSelection(selection);

    VaultListView *list = m_sidebar.listView();
    // Read before the model changes, because a reset can move the scroll bar.
    const int scroll = list->verticalScrollBar()->value();
    m_syncing = true;
    const bool reset = m_model->setContent(&m_records, grid ? none : sections);
    m_syncing = false;
    if (reset && !grid) {
        select(selection);
        // The layout is forced now so that the scroll bar has its new range: setValue() clamps,
        // and with a range still at 0 a saved 600 would become 0. The scroll position comes last
        // because selecting a row can scroll to it.
        list->doItemsLayout();
        list->verticalScrollBar()->setValue(scroll);
    }
}

void VaultRecordViews::select(const std::optional<QUuid> &selection) {
    m_sidebar.gridView()->setSelection(selection);
    QItemSelectionModel *model = m_sidebar.listView()->selectionModel();
    const int row = selection ? m_model->rowOf(*selection) : -1;
    const QModelIndex current = row >= 0 ? m_model->index(row) : QModelIndex();
    // Already highlighted, for example when the pick came from the list itself.
    if (current.isValid() && model->isSelected(current)) return;
    m_syncing = true;
    if (current.isValid()) {
        model->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    } else {
        // Reached with no selection, or when the selected record has no row in the list, as while
        // the grid is shown.
        model->clearSelection();
    }
    m_syncing = false;
}

void VaultRecordViews::listSelectionChanged() {
    if (m_syncing) return;
    const QModelIndexList rows = m_sidebar.listView()->selectionModel()->selectedIndexes();
    if (rows.isEmpty()) return;  // the list never clears a choice by itself
    // A row that carries no record id yields a null id and is not reported.
    const QUuid id = rows.first().data(VaultListModel::RecordIdRole).value<QUuid>();
    if (!id.isNull()) Q_EMIT chosen(id);
}

std::vector<const CaptureHistoryRecord *> VaultRecordViews::visible(bool grid) const {
    if (grid) return m_sidebar.gridView()->visibleRecords();
    std::vector<const CaptureHistoryRecord *> out;
    VaultListView *list = m_sidebar.listView();
    const QRect area = list->viewport()->rect();
    // Finds the first row by probing one pixel below the top edge; if no item is there, a second
    // probe goes in just below the height of a header. If both miss, nothing counts as visible.
    QModelIndex index = list->indexAt(QPoint(area.width() / 2, 1));
    if (!index.isValid()) index = list->indexAt(QPoint(area.width() / 2, RecordRowDelegate::kHeaderHeight + 1));
    if (!index.isValid()) return out;
    for (int row = index.row(); row < m_model->rowCount(); ++row) {
        // QRect::bottom() is the last row of pixels inside: in a viewport 400 high it is 399, so a
        // row starting at 399 still counts and one starting at 400 ends the walk.
        if (list->visualRect(m_model->index(row)).top() > area.bottom()) break;
        if (const CaptureHistoryRecord *record = m_model->recordAt(row)) out.push_back(record);
    }
    return out;
}

void VaultRecordViews::refreshRecord(const QUuid &id) {
    m_model->refreshRecord(id);
    m_sidebar.gridView()->refreshRecord(id);
}

void VaultRecordViews::refreshMarks() {
    // A repaint without any model signal leaves the selection and the scroll position as they are.
    m_sidebar.listView()->viewport()->update();
    m_sidebar.gridView()->refreshCards();
}
