#include "vault-window/CaptureHistoryView.h"

#include "capture/vault/CaptureFileFacts.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "core/UserNotifier.h"
#include "platform/desktop/FileRevealer.h"
#include "ui/VisualEffectView.h"
#include "vault-window/RecordRowDelegate.h"
#include "vault-window/VaultClearCommand.h"
#include "vault-window/VaultDetailController.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultDiskUsage.h"
#include "vault-window/VaultDivider.h"
#include "vault-window/VaultFilterPill.h"
#include "vault-window/VaultGrid.h"
#include "vault-window/VaultListModel.h"
#include "vault-window/VaultShareMenu.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultThumbnailRequests.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/VaultToolbarTexts.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

CaptureHistoryView::CaptureHistoryView(Services services, QWidget *parent)
    : QWidget(parent),
      m_s(std::move(services)),
      m_dates(m_s.locale.value_or(QLocale()), m_s.zone.value_or(QTimeZone::systemTimeZone())) {
    // The window's minimum, unless the screen is smaller (a small display,
    // or 1920 pixels at scale 2): then what fits, or the right-hand
    // buttons would be cut off.
    const QScreen *screen = QGuiApplication::primaryScreen();
    setMinimumSize(screen ? QSize(1040, 620).boundedTo(screen->availableSize()) : QSize(1040, 620));
    m_viewMode = VaultViewModes::fromRaw(m_s.store.value(QLatin1String(VaultViewModes::kSettingsKey)).toString());
    buildLayout();
    wire();
    m_filter.update(m_s.history.records());
    m_lastCount = m_s.history.records().size();
    rebuildList();
    setViewMode(m_viewMode);
    updateToolbar();
    scheduleMidnight();
}

CaptureHistoryView::~CaptureHistoryView() = default;

void CaptureHistoryView::buildLayout() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new VisualEffectView(VisualEffectMaterial::sidebar, VisualEffectBlending::behindWindow, this);
    outer->addWidget(background);

    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new VaultToolbar(background);
    column->addWidget(m_toolbar);
    column->addWidget(new VaultDivider(Qt::Horizontal, background));
    auto *content = new QHBoxLayout;
    content->setSpacing(0);
    m_sidebar = new VaultSidebar(background);
    content->addWidget(m_sidebar);
    content->addWidget(new VaultDivider(Qt::Vertical, background));
    PreviewArea::Images images;
    images.cached = [this](const QUuid &id, int size) { return m_s.history.thumbnails().cached(id, size); };
    images.request = [this](const CaptureHistoryRecord &record, int size, PreviewArea::Completion completion) {
        m_s.history.thumbnailAsync(record, size, std::move(completion));
    };
    m_detail = new VaultDetailPane(
        [this](const QString &title, const std::optional<QString> &caption) {
            if (const auto id = m_detail->shownID()) m_s.history.updateDetails(*id, title, caption);
        },
        std::move(images), background);
    content->addWidget(m_detail, 1);
    column->addLayout(content, 1);

    m_model = new VaultListModel(this);
    m_delegate = new RecordRowDelegate(this);
    m_delegate->thumbnail = [this](const CaptureHistoryRecord &record) {
        return m_s.history.thumbnails().cached(record.id, kRowThumbnailSize);
    };
    // The upload marks: the capture uploading now, and videos whose upload
    // failed or whose link shows an earlier version of the file (never the
    // plain "uploaded" mark), as the detail pane knows them.
    m_delegate->status = [this](const CaptureHistoryRecord &record) {
        RecordRowDelegate::Status status;
        if (!m_detailController) return status;
        const std::optional<QUuid> uploading = m_detailController->uploadingID();
        status.isUploading = uploading && *uploading == record.id;
        status.uploadFailed =
            m_detailController->hasFailedVideoUpload(record) || m_detailController->hostsEarlierVersion(record);
        return status;
    };
    m_sidebar->listView()->setModel(m_model);
    m_sidebar->listView()->setItemDelegate(m_delegate);

    VaultGrid *grid = m_sidebar->gridView();
    grid->thumbnail = [this](const CaptureHistoryRecord &record) {
        return m_s.history.thumbnails().cached(record.id, kGridThumbnailSize);
    };
    // The same upload marks as the list rows.
    grid->status = [this](const CaptureHistoryRecord &record) {
        const RecordRowDelegate::Status status =
            m_delegate->status ? m_delegate->status(record) : RecordRowDelegate::Status{};
        return VaultGrid::UploadStatus{status.isUploading, status.uploadFailed};
    };
}

void CaptureHistoryView::wire() {
    CaptureHistoryManager &history = m_s.history;
    connect(&history, &CaptureHistoryManager::recordsChanged, this, &CaptureHistoryView::recordsChanged);
    connect(&history, &CaptureHistoryManager::thumbnailsInvalidated, this, [this] {
        m_thumbnails->forget();
        m_detail->preview()->reload();
        scheduleThumbnails();
        // Files were rewritten: the size chip and the total follow them.
        m_detailController->forgetShownFile();
        updateDetail();
        if (m_appeared) refreshDiskUsage();
    });

    connect(m_toolbar, &VaultToolbar::allClicked, this, [this] { setKindFilter(std::nullopt); });
    connect(m_toolbar, &VaultToolbar::kindClicked, this, [this](CaptureHistoryKind kind) {
        setKindFilter(m_kindFilter == kind ? std::nullopt : std::optional(kind));
    });
    connect(m_toolbar, &VaultToolbar::viewModeChosen, this, [this](VaultViewMode mode) {
        m_s.store.setValue(QLatin1String(VaultViewModes::kSettingsKey), VaultViewModes::raw(mode));
        setViewMode(mode);
    });
    connect(m_toolbar, &VaultToolbar::shareClicked, this, &CaptureHistoryView::shareSelected);
    connect(m_toolbar, &VaultToolbar::clearClicked, this, &CaptureHistoryView::clearVault);
    m_clear = new VaultClearCommand(m_s.history, m_s, *this);
    connect(m_clear, &VaultClearCommand::progressText, m_sidebar, &VaultSidebar::setProgressText);
    connect(m_clear, &VaultClearCommand::started, this, &CaptureHistoryView::updateToolbar);
    connect(m_clear, &VaultClearCommand::finished, this, &CaptureHistoryView::clearFinishedWith);
    m_shareMenu = new VaultShareMenu(m_s, *this);

    connect(m_sidebar, &VaultSidebar::searchTextChanged, this, &CaptureHistoryView::setSearchText);
    VaultListView *list = m_sidebar->listView();
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CaptureHistoryView::listSelectionChanged);
    connect(list, &VaultListView::deleteRequested, this, &CaptureHistoryView::deleteSelected);
    connect(list, &VaultListView::visibleRowsChanged, this, &CaptureHistoryView::scheduleThumbnails);
    // Opening and the context menu belong to the grid; list rows only select.
    VaultGrid *grid = m_sidebar->gridView();
    connect(grid, &VaultGrid::cardClicked, this, &CaptureHistoryView::gridCardClicked);
    connect(grid, &VaultGrid::openRequested, this, [this](const QUuid &id) {
        if (const CaptureHistoryRecord *record = recordWithId(id)) openRecord(*record);
    });
    connect(grid, &VaultGrid::trashRequested, this, [this](const QUuid &id) {
        if (const CaptureHistoryRecord *record = recordWithId(id)) deleteRecord(*record);
    });
    connect(grid, &VaultGrid::deleteRequested, this, &CaptureHistoryView::deleteSelected);
    connect(grid, &VaultGrid::visibleCardsChanged, this, &CaptureHistoryView::scheduleThumbnails);

    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_sidebar->searchField()->setFocus(Qt::ShortcutFocusReason);
        m_sidebar->searchField()->selectAll();
    });

    m_detailController = new VaultDetailController(detailServices(), *m_detail, *this, this);
    m_detailController->selected = [this] { return selectedRecord(); };
    connect(m_detailController, &VaultDetailController::refreshWanted, this, [this] {
        updateDetail();
        // Upload marks on the rows and cards follow the uploads too.
        m_sidebar->listView()->viewport()->update();
        m_sidebar->gridView()->refreshCards();
    });

    m_thumbnails = new VaultThumbnailRequests(
        m_s.history, [this] { return visibleRecords(); },
        [this] { return m_viewMode == VaultViewMode::grid ? kGridThumbnailSize : kRowThumbnailSize; }, this);
    connect(m_thumbnails, &VaultThumbnailRequests::arrived, this, [this](const QUuid &id) {
        m_model->refreshRecord(id);
        m_sidebar->gridView()->refreshRecord(id);
    });
    m_diskUsage = new VaultDiskUsage(this);
    connect(m_diskUsage, &VaultDiskUsage::changed, this, [this] {
        updateToolbar();
        Q_EMIT diskUsageChanged();
    });
    m_midnightTimer.setSingleShot(true);
    connect(&m_midnightTimer, &QTimer::timeout, this, &CaptureHistoryView::refreshDates);
}

QDateTime CaptureHistoryView::now() const {
    return m_s.clock ? m_s.clock() : QDateTime::currentDateTime();
}

// ---------------------------------------------------------------------------
// State

void CaptureHistoryView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        if (!m_selection && !m_filtered.empty()) setSelection(firstFilteredId());
        refreshDiskUsage();
    }
    // The rows are laid out by now: their thumbnails start decoding while
    // the window paints for the first time, not after.
    if (layout()) layout()->activate();
    m_thumbnails->requestVisible();
}

void CaptureHistoryView::setSelection(const std::optional<QUuid> &id) {
    m_selection = id;
    syncListSelection();
    updateDetail();
}

void CaptureHistoryView::gridCardClicked(const QUuid &id) {
    m_sidebar->gridView()->setSelection(id);
    if (id == m_selection) return;
    m_selection = id;
    updateDetail();
    updateToolbar();
}

std::optional<QUuid> CaptureHistoryView::firstFilteredId() const {
    if (m_filtered.empty()) return std::nullopt;
    return m_s.history.records()[size_t(m_filtered.front())].id;
}

const CaptureHistoryRecord *CaptureHistoryView::recordWithId(const QUuid &id) const {
    for (const CaptureHistoryRecord &record : m_s.history.records())
        if (record.id == id) return &record;
    return nullptr;
}

void CaptureHistoryView::openRecord(const CaptureHistoryRecord &record) {
    // A recording shows in its folder; a still opens in the editor.
    if (record.kind == CaptureHistoryKind::video) {
        if (m_s.revealer) m_s.revealer->reveal(record.filePath);
    } else if (m_s.onAnnotate) {
        m_s.onAnnotate(record);
    }
}

void CaptureHistoryView::setSearchText(const QString &text) {
    if (m_searchText == text) return;
    m_searchText = text;
    if (m_sidebar->searchField()->text() != text) m_sidebar->searchField()->setText(text);
    rebuildList();
    normalizeSelection();
}

void CaptureHistoryView::setKindFilter(std::optional<CaptureHistoryKind> kind) {
    if (m_kindFilter == kind) return;
    m_kindFilter = kind;
    m_toolbar->setKindFilter(kind);
    rebuildList();
    normalizeSelection();
}

void CaptureHistoryView::setViewMode(VaultViewMode mode) {
    const bool changed = m_viewMode != mode;
    m_viewMode = mode;
    m_toolbar->setViewMode(mode);
    m_sidebar->setGridMode(mode == VaultViewMode::grid);
    // Only the shown layout holds rows: the hidden one is filled when it
    // comes back, so a keystroke never rebuilds both.
    if (changed) showContent();
    syncListSelection();
    scheduleThumbnails();
}

std::vector<CaptureHistoryRecord> CaptureHistoryView::filteredRecords() const {
    std::vector<CaptureHistoryRecord> out;
    out.reserve(m_filtered.size());
    for (int index : m_filtered) out.push_back(m_s.history.records()[size_t(index)]);
    return out;
}

const CaptureHistoryRecord *CaptureHistoryView::selectedRecord() const {
    return VaultSelection::selectedRecord(m_s.history.records(), m_filtered, m_selection);
}

void CaptureHistoryView::normalizeSelection() {
    std::vector<QUuid> ids;
    ids.reserve(m_filtered.size());
    for (int index : m_filtered) ids.push_back(m_s.history.records()[size_t(index)].id);
    const auto next = VaultSelection::normalized(m_selection, ids);
    if (next != m_selection) {
        setSelection(next);
    } else {
        // The detail pane keeps showing the same capture: a keystroke that
        // keeps the selection leaves it alone.
        syncListSelection();
    }
}

void CaptureHistoryView::recordsChanged() {
    const auto &records = m_s.history.records();
    m_filter.update(records);
    const std::optional<QUuid> selected = m_selection;
    rebuildList();
    // A capture deleted elsewhere must not leave a stale selection behind:
    // Delete would act on a record the list does not highlight.
    normalizeSelection();
    // The shown capture itself may have changed (a retitle, an upload).
    if (m_selection == selected) updateDetail();
    updateToolbar();
    if (records.size() != m_lastCount) {
        m_lastCount = records.size();
        if (m_appeared) refreshDiskUsage();
    }
}

void CaptureHistoryView::rebuildList() {
    m_filtered = m_filter.filter(m_kindFilter, m_searchText);
    std::vector<qint64> dates;
    dates.reserve(m_filtered.size());
    for (int index : m_filtered) dates.push_back(m_filter.createdMsecs(index));
    m_sections = m_dates.sectionsFromMsecs(dates, now());
    for (auto &section : m_sections)
        for (int &item : section.items) item = m_filtered[size_t(item)];
    showContent();
    m_sidebar->showEmpty(m_filtered.empty(), !m_searchText.isEmpty(), m_kindFilter);
    scheduleThumbnails();
}

void CaptureHistoryView::showContent() {
    const auto &records = m_s.history.records();
    static const std::vector<VaultDateSections::Section> none;
    const bool grid = m_viewMode == VaultViewMode::grid;
    VaultGrid *cards = m_sidebar->gridView();
    cards->setContent(&records, grid ? m_sections : none);
    if (grid) cards->setSelection(m_selection);

    VaultListView *list = m_sidebar->listView();
    const int scroll = list->verticalScrollBar()->value();
    m_syncingSelection = true;
    const bool reset = m_model->setContent(&records, grid ? none : m_sections);
    m_syncingSelection = false;
    if (reset && !grid) {
        syncListSelection();
        list->doItemsLayout();
        list->verticalScrollBar()->setValue(scroll);
    }
}

void CaptureHistoryView::syncListSelection() {
    m_sidebar->gridView()->setSelection(m_selection);
    VaultListView *list = m_sidebar->listView();
    QItemSelectionModel *selection = list->selectionModel();
    const int row = m_selection ? m_model->rowOf(*m_selection) : -1;
    const QModelIndex current = row >= 0 ? m_model->index(row) : QModelIndex();
    if (current.isValid() && selection->isSelected(current)) return;
    m_syncingSelection = true;
    if (current.isValid()) {
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
    m_syncingSelection = false;
}

void CaptureHistoryView::listSelectionChanged() {
    if (m_syncingSelection) return;
    const QModelIndexList rows = m_sidebar->listView()->selectionModel()->selectedIndexes();
    if (rows.isEmpty()) return;  // the list never clears a choice by itself
    const QUuid id = rows.first().data(VaultListModel::RecordIdRole).value<QUuid>();
    if (id.isNull() || id == m_selection) return;
    m_selection = id;
    updateDetail();
    updateToolbar();
}

void CaptureHistoryView::updateToolbar() {
    const auto count = qint64(m_s.history.records().size());
    m_toolbar->setStats(VaultToolbarTexts::statsText(count, m_diskUsage->text()));
    m_toolbar->setShareVisible(selectedRecord() != nullptr);
    m_toolbar->setClearEnabled(count > 0 && !m_s.history.isClearing());
}

void CaptureHistoryView::updateDetail() {
    if (!m_detailController) return;
    const CaptureHistoryRecord *record = selectedRecord();
    m_detailController->show(record);
    m_toolbar->setShareVisible(record != nullptr);
}

VaultDetailController::Services CaptureHistoryView::detailServices() {
    // The window's own services, passed on whole, and the store's operations.
    VaultDetailActions::Services a(static_cast<const VaultWindowServices &>(m_s));
    a.copy = [this](const CaptureHistoryRecord &r) { m_s.history.copy(r); };
    a.copyText = [this](const CaptureHistoryRecord &r) { m_s.history.copyText(r); };
    a.uploadImage = [this](const CaptureHistoryRecord &r, const QString &key,
                           std::function<void(SnipUploadResult)> done) {
        m_s.history.uploadImage(r, key, std::move(done));
    };
    a.deleteRecord = [this](const CaptureHistoryRecord &r) { deleteRecord(r); };
    VaultDetailController::Services d{m_s.history, std::move(a)};
    d.dateText = [this](const QDateTime &date) { return m_dates.formattedDate(date, now()); };
    return d;
}

void CaptureHistoryView::refreshDates() {
    rebuildList();
    updateDetail();
    scheduleMidnight();
}

void CaptureHistoryView::scheduleMidnight() {
    const QDateTime current = now();
    const qint64 ms = current.msecsTo(m_dates.nextMidnight(current));
    // A second past midnight, so the new day has surely begun.
    m_midnightTimer.start(int(std::clamp<qint64>(ms + 1000, 1000, 24LL * 3600 * 1000 + 1000)));
}

// ---------------------------------------------------------------------------
// Disk usage and thumbnails

void CaptureHistoryView::refreshDiskUsage() {
    m_diskUsage->measure(CaptureFileFacts::paths(m_s.history.records()));
}

QString CaptureHistoryView::diskUsage() const {
    return m_diskUsage->text();
}

bool CaptureHistoryView::isMeasuringDiskUsage() const {
    return m_diskUsage->isMeasuring();
}

int CaptureHistoryView::thumbnailRequests() const {
    return m_thumbnails->requestCount();
}

void CaptureHistoryView::scheduleThumbnails() {
    if (isVisible()) m_thumbnails->schedule();
}

std::vector<const CaptureHistoryRecord *> CaptureHistoryView::visibleRecords() const {
    if (m_viewMode == VaultViewMode::grid) return m_sidebar->gridView()->visibleRecords();
    std::vector<const CaptureHistoryRecord *> out;
    VaultListView *list = m_sidebar->listView();
    const QRect area = list->viewport()->rect();
    QModelIndex index = list->indexAt(QPoint(area.width() / 2, 1));
    if (!index.isValid()) index = list->indexAt(QPoint(area.width() / 2, RecordRowDelegate::kHeaderHeight + 1));
    if (!index.isValid()) return out;
    for (int row = index.row(); row < m_model->rowCount(); ++row) {
        if (list->visualRect(m_model->index(row)).top() > area.bottom()) break;
        if (const CaptureHistoryRecord *record = m_model->recordAt(row)) out.push_back(record);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Actions on captures

void CaptureHistoryView::deleteSelected() {
    if (const CaptureHistoryRecord *record = selectedRecord()) deleteRecord(*record);
}

void CaptureHistoryView::deleteRecord(const CaptureHistoryRecord &record) {
    const CaptureHistoryRecord copy = record;  // the store's list changes under it
    if (!m_s.history.deleteRecord(copy)) return;
    setSelection(firstFilteredId());
}

void CaptureHistoryView::clearVault() {
    m_clear->run(diskUsage());
}

void CaptureHistoryView::clearFinishedWith(int stayed) {
    setSelection(stayed == 0 ? std::nullopt : firstFilteredId());
    updateToolbar();
    Q_EMIT clearFinished(stayed);
}

QMenu *CaptureHistoryView::shareMenu(const CaptureHistoryRecord &record) {
    return m_shareMenu->menuFor(record);
}

void CaptureHistoryView::shareSelected() {
    const CaptureHistoryRecord *record = selectedRecord();
    if (!record) return;
    if (!QFileInfo::exists(record->filePath)) {
        if (m_s.notifier)
            m_s.notifier->send(QStringLiteral("Nothing to Share"),
                               QStringLiteral("This capture's file is no longer on disk."), false, true);
        return;
    }
    QMenu *menu = shareMenu(*record);
    VaultToolbarButton *anchor = m_toolbar->shareButton();
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void CaptureHistoryView::revealSelected() {
    const CaptureHistoryRecord *record = selectedRecord();
    if (record && m_s.revealer) m_s.revealer->reveal(record->filePath);
}
