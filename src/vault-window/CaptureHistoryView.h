#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/VaultDateSections.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultRecordFilter.h"
#include "vault-window/VaultViewMode.h"
#include "vault-window/VaultWindowServices.h"

#include <QDateTime>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureHistoryManager;
class QMenu;
class QSettings;
class RecordRowDelegate;
class VaultClearCommand;
class VaultDetailPane;
class VaultDiskUsage;
class VaultListModel;
class VaultShareMenu;
class VaultSidebar;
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
    // The window's services, the store it shows and where its layout choice
    // is kept; the calendar parts are for tests.
    struct Services : VaultWindowServices {
        Services(CaptureHistoryManager &h, QSettings &s, VaultWindowServices window = {})
            : VaultWindowServices(std::move(window)), history(h), store(s) {}
        CaptureHistoryManager &history;
        QSettings &store;  // holds "vaultViewMode"
        // "Now" for the date sections; the system clock otherwise.
        std::function<QDateTime()> clock;
        // The calendar's locale and zone; the system's otherwise.
        std::optional<QLocale> locale;
        std::optional<QTimeZone> zone;
    };

    static constexpr int kRowThumbnailSize = 320;
    static constexpr int kGridThumbnailSize = 480;

    explicit CaptureHistoryView(Services services, QWidget *parent = nullptr);
    ~CaptureHistoryView() override;

    // State, for the panes and for tests.
    std::optional<QUuid> selection() const { return m_selection; }
    void setSelection(const std::optional<QUuid> &id);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    std::optional<CaptureHistoryKind> kindFilter() const { return m_kindFilter; }
    void setKindFilter(std::optional<CaptureHistoryKind> kind);
    VaultViewMode viewMode() const { return m_viewMode; }
    void setViewMode(VaultViewMode mode);
    QString diskUsage() const;
    double previewZoom() const { return m_previewZoom; }

    // The records that pass the filter and search, in store order.
    std::vector<CaptureHistoryRecord> filteredRecords() const;
    const CaptureHistoryRecord *selectedRecord() const;
    const std::vector<VaultDateSections::Section> &sections() const { return m_sections; }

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
    VaultListModel *listModel() const { return m_model; }
    // The detail pane's actions, upload state and overlays.
    VaultDetailController *detail() const { return m_detailController; }
    RecordRowDelegate *rowDelegate() const { return m_delegate; }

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
    void rebuildList();
    void showContent();
    void gridCardClicked(const QUuid &id);
    void clearFinishedWith(int stayed);
    const CaptureHistoryRecord *recordWithId(const QUuid &id) const;
    // The first capture that passes the filter and search, if any.
    std::optional<QUuid> firstFilteredId() const;
    // The captures on screen in the list or grid, top to bottom.
    std::vector<const CaptureHistoryRecord *> visibleRecords() const;
    void normalizeSelection();
    void syncListSelection();
    void listSelectionChanged();
    void updateToolbar();
    void updateDetail();
    VaultDetailController::Services detailServices();
    void refreshDiskUsage();
    void scheduleThumbnails();
    void scheduleMidnight();
    QDateTime now() const;

    Services m_s;
    VaultRecordFilter m_filter;
    VaultDateSections m_dates;
    std::vector<int> m_filtered;
    std::vector<VaultDateSections::Section> m_sections;

    std::optional<QUuid> m_selection;
    QString m_searchText;
    std::optional<CaptureHistoryKind> m_kindFilter;
    VaultViewMode m_viewMode = VaultViewMode::list;
    double m_previewZoom = 1.0;
    size_t m_lastCount = 0;
    bool m_appeared = false;
    bool m_syncingSelection = false;
    QTimer m_midnightTimer;

    VaultToolbar *m_toolbar = nullptr;
    VaultSidebar *m_sidebar = nullptr;
    VaultDetailPane *m_detail = nullptr;
    VaultListModel *m_model = nullptr;
    RecordRowDelegate *m_delegate = nullptr;
    VaultDetailController *m_detailController = nullptr;
    VaultDiskUsage *m_diskUsage = nullptr;
    VaultThumbnailRequests *m_thumbnails = nullptr;
    VaultShareMenu *m_shareMenu = nullptr;
    VaultClearCommand *m_clear = nullptr;
};
