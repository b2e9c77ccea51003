#include "vault-window/VaultFirstScreenProbe.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/VaultGrid.h"
#include "vault-window/VaultListModel.h"
#include "vault-window/VaultSidebar.h"

#include <QEvent>

#include <utility>

VaultFirstScreenProbe::VaultFirstScreenProbe(CaptureHistoryView &view, CaptureHistoryManager &history,
                                             const QElapsedTimer &since, Report report)
    : QObject(&view), m_view(view), m_history(history), m_report(std::move(report)), m_since(since) {
    // The list paints on its viewport, the grid on itself.
    view.sidebar()->listView()->viewport()->installEventFilter(this);
    view.sidebar()->gridView()->installEventFilter(this);
    // An empty vault shows a note instead of either.
    view.installEventFilter(this);
}

bool VaultFirstScreenProbe::firstScreenReady(const CaptureHistoryView &view, CaptureHistoryManager &history) {
    const bool grid = view.viewMode() == VaultViewMode::grid;
    const int side = grid ? CaptureHistoryView::kGridThumbnailSize : CaptureHistoryView::kRowThumbnailSize;
    std::vector<const CaptureHistoryRecord *> shown;
    if (grid) {
        shown = view.sidebar()->gridView()->visibleRecords();
    } else {
        const VaultListView *list = view.sidebar()->listView();
        const VaultListModel *model = view.listModel();
        const QRect area = list->viewport()->rect();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (list->visualRect(model->index(row)).top() > area.bottom()) break;
            if (const CaptureHistoryRecord *record = model->recordAt(row)) shown.push_back(record);
        }
    }
    // A capture whose picture can't be made (its file is gone) is done once
    // its render ended; the window asks for every row on screen as it shows.
    const QStringList rendering = history.thumbnails().cache().waitingKeys();
    bool anyPicture = false;
    for (const CaptureHistoryRecord *record : shown) {
        if (history.thumbnails().cached(record->id, side)) {
            anyPicture = true;
            continue;
        }
        if (rendering.contains(CaptureThumbnailCache::key(record->id, side))) return false;
    }
    return anyPicture;
}

bool VaultFirstScreenProbe::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint || !m_report) return QObject::eventFilter(watched, event);
    const double ms = double(m_since.nsecsElapsed()) / 1e6;
    if (m_firstPaint < 0) m_firstPaint = ms;
    if (firstScreenReady(m_view, m_history) || m_history.records().empty()) {
        // This paint draws them: reported once, before it runs.
        m_view.sidebar()->listView()->viewport()->removeEventFilter(this);
        m_view.sidebar()->gridView()->removeEventFilter(this);
        m_view.removeEventFilter(this);
        std::exchange(m_report, nullptr)(Times{m_firstPaint, ms});
    }
    return QObject::eventFilter(watched, event);
}
