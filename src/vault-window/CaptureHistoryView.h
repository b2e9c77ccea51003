#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/CaptureHistoryViewServices.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultListing.h"
#include "vault-window/VaultRecordViews.h"
#include "vault-window/VaultViewMode.h"

#include <QImage>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CaptureHistoryManager;
class QMenu;
class QSettings;
class RecordRowDelegate;
class VaultDayClock;
class VaultDetailPane;
class VaultDiskUsage;
class VaultSidebar;
class VaultRecordActions;
class VaultThumbnailRequests;
class VaultToolbar;

// The Capture Vault window's content: the toolbar, the sidebar with search
// and the date-sectioned list (or grid) of captures, and the detail pane.
// It holds all of the window's state (selection, search, kind filter, disk
// usage, layout, preview zoom); the store holds the records. The host keeps
// the window when it closes, so all of it is still there when it reopens.
class CaptureHistoryView : public QWidget {
    Q_OBJECT

public:
    using Services = CaptureHistoryViewServices;

    static constexpr int kRowThumbnailSize = VaultRecordViews::kRowThumbnailSize;
    static constexpr int kGridThumbnailSize = VaultRecordViews::kGridThumbnailSize;

    // Starts reading the thumbnails a new window `height` pixels tall shows
    // first, in the layout `store` keeps, so they decode while the window is
    // built.
    static void prefetchFirstScreen(CaptureHistoryManager &history, const QSettings &store, int height);
    // How many captures a list or grid `height` pixels tall shows at most:
    // the search field and the list's first day heading are taken off, any
    // further heading is not, so never fewer than it shows.
    static int firstScreenCount(VaultViewMode mode, int height);

    explicit CaptureHistoryView(Services services, QWidget *parent = nullptr);
    ~CaptureHistoryView() override;

    // State, for the panes and for tests.
    std::optional<QUuid> selection() const { return m_selection; }
    void setSelection(const std::optional<QUuid> &id);
    QString searchText() const { return m_listing.searchText(); }
    void setSearchText(const QString &text);
    std::optional<CaptureHistoryKind> kindFilter() const { return m_listing.kindFilter(); }
    void setKindFilter(std::optional<CaptureHistoryKind> kind);
    VaultViewMode viewMode() const { return m_viewMode; }
    void setViewMode(VaultViewMode mode);
    QString diskUsage() const;
    double previewZoom() const { return m_previewZoom; }

    // The records that pass the filter and search, in store order.
    std::vector<CaptureHistoryRecord> filteredRecords() const { return m_listing.filteredRecords(); }
    const CaptureHistoryRecord *selectedRecord() const { return m_listing.selected(m_selection); }
    const std::vector<VaultDateSections::Section> &sections() const { return m_listing.sections(); }

    // Operations of the toolbar, the list, the grid and the detail pane.
    void deleteSelected();
    void deleteRecord(const CaptureHistoryRecord &record);
    void clearVault();
    QMenu *shareMenu(const CaptureHistoryRecord &record);
    void shareSelected();
    void revealSelected();
    // A grid card's double click or "Open": a recording shows in its
    // folder, a still opens in the editor.
    void openRecord(const CaptureHistoryRecord &record);

    VaultToolbar *toolbar() const { return m_toolbar; }
    VaultSidebar *sidebar() const { return m_sidebar; }
    VaultDetailPane *detailPane() const { return m_detail; }
    VaultListModel *listModel() const { return m_views->model(); }
    // The detail pane's actions, upload state and overlays.
    VaultDetailController *detail() const { return m_detailController; }
    RecordRowDelegate *rowDelegate() const { return m_views->delegate(); }

    // Looks at the calendar again (past midnight the sections move).
    void refreshDates();
    // Thumbnails asked for so far (benchmark, tests).
    int thumbnailRequests() const;
    bool isMeasuringDiskUsage() const;

Q_SIGNALS:
    void diskUsageChanged();
    void clearFinished(int stayed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void wire();
    void recordsChanged();
    // `mayWait`: a new search or filter, which may wait for the search index.
    void rebuildList(bool mayWait = false);
    void showContent();
    void recordChosen(const QUuid &id);
    void clearFinishedWith(int stayed);
    void normalizeSelection();
    void updateToolbar();
    void updateDetail();
    void refreshDiskUsage();
    void scheduleThumbnails();

    static constexpr int kIndexDelayMs = 400;

    Services m_s;
    VaultListing m_listing;
    std::optional<QUuid> m_selection;
    VaultViewMode m_viewMode = VaultViewMode::list;
    double m_previewZoom = 1.0;
    size_t m_lastCount = 0;
    bool m_appeared = false;
    // A search waits for the search index, in the background.
    bool m_waitingForIndex = false;

    VaultToolbar *m_toolbar = nullptr;
    VaultSidebar *m_sidebar = nullptr;
    VaultDetailPane *m_detail = nullptr;
    VaultRecordViews *m_views = nullptr;
    VaultDetailController *m_detailController = nullptr;
    VaultDiskUsage *m_diskUsage = nullptr;
    VaultThumbnailRequests *m_thumbnails = nullptr;
    VaultRecordActions *m_actions = nullptr;
    VaultDayClock *m_day = nullptr;
};
