#include "vault-window/CaptureHistoryView.h"

#include "capture/vault/CaptureFileFacts.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "ui/WindowRoom.h"
#include "core/ServiceConfig.h"
#include "core/UserNotifier.h"
#include "platform/MultimediaModule.h"
#include "vault-window/RecordRowDelegate.h"
#include "vault-window/VaultClearCommand.h"
#include "vault-window/VaultDayClock.h"
#include "vault-window/VaultDetailController.h"
#include "support/SettingsWriteBehind.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultDiskUsage.h"
#include "vault-window/VaultFilterPill.h"
#include "vault-window/VaultGridLayout.h"
#include "vault-window/VaultRecordActions.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultThumbnailRequests.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/VaultToolbarTexts.h"
#include "vault-window/VaultWindowLayout.h"

#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

CaptureHistoryView::CaptureHistoryView(Services services, QWidget *parent)
    : QWidget(parent),
      m_s(std::move(services)),
      m_listing(m_s.history.records(), m_s.locale.value_or(QLocale()), m_s.zone.value_or(QTimeZone::systemTimeZone())) {
    // The window's minimum, unless the screen is smaller (a small display,
    // or 1920 pixels at scale 2): then what fits with the window's frame, or
    // the right-hand and bottom buttons would be cut off.
    const QScreen *screen = QGuiApplication::primaryScreen();
    setMinimumSize(screen ? QSize(1040, 620).boundedTo(WindowRoom::forContent(screen->availableSize()))
                          : QSize(1040, 620));
    m_viewMode = VaultViewModes::fromRaw(m_s.store.value(QLatin1String(VaultViewModes::kSettingsKey)).toString());
    m_day = new VaultDayClock(
        m_s.clock, [this](const QDateTime &now) { return m_listing.nextMidnight(now); }, this);
    buildLayout();
    wire();
    m_lastCount = m_s.history.records().size();
    rebuildList();
    setViewMode(m_viewMode);
    updateToolbar();
    m_day->schedule();
}

CaptureHistoryView::~CaptureHistoryView() = default;

void CaptureHistoryView::prefetchFirstScreen(CaptureHistoryManager &history, const QSettings &store, int height) {
    const VaultViewMode mode =
        VaultViewModes::fromRaw(store.value(QLatin1String(VaultViewModes::kSettingsKey)).toString());
    // Only what shows: more would take the workers and the cores from the
    // first screen's own pictures.
    VaultThumbnailRequests::prefetch(history, mode == VaultViewMode::grid ? kGridThumbnailSize : kRowThumbnailSize,
                                     firstScreenCount(mode, height));
}

int CaptureHistoryView::firstScreenCount(VaultViewMode mode, int height) {
    // Below the search field; the toolbar's height is left in, so the
    // count errs on the side of one row more.
    const int area = std::max(0, height - VaultSidebar::kListTop);
    // The list starts with the newest day's heading.
    if (mode == VaultViewMode::list)
        return std::max(0, area - RecordRowDelegate::kHeaderHeight) / RecordRowDelegate::kRowHeight + 1;
    using namespace VaultGridLayout;
    const int columns = layoutGrid(VaultSidebar::kWidth - 2 * kSideInset).count;
    return columns * (area / (kCardHeight + kRowSpacing) + 1);
}

void CaptureHistoryView::buildLayout() {
    const VaultWindowLayout::Parts parts =
        VaultWindowLayout::buildFor(*this, m_s.history, [this](const CaptureHistoryRecord &record) {
            return m_detailController ? m_detailController->uploadMarks(record) : RecordRowDelegate::Status{};
        });
    m_toolbar = parts.toolbar;
    m_sidebar = parts.sidebar;
    m_detail = parts.detail;
    m_views = parts.views;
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
        setKindFilter(m_listing.kindFilter() == kind ? std::nullopt : std::optional(kind));
    });
    connect(m_toolbar, &VaultToolbar::viewModeChosen, this, [this](VaultViewMode mode) {
        m_s.store.setValue(QLatin1String(VaultViewModes::kSettingsKey), VaultViewModes::raw(mode));
        SettingsWriteBehind::save(m_s.store);
        setViewMode(mode);
    });
    connect(m_toolbar, &VaultToolbar::shareClicked, this, &CaptureHistoryView::shareSelected);
    connect(m_toolbar, &VaultToolbar::clearClicked, this, &CaptureHistoryView::clearVault);
    m_actions = new VaultRecordActions(m_s.history, m_s, *this);
    VaultClearCommand *clear = &m_actions->clearCommand();
    connect(clear, &VaultClearCommand::progressText, m_sidebar, &VaultSidebar::setProgressText);
    connect(clear, &VaultClearCommand::started, this, &CaptureHistoryView::updateToolbar);
    connect(clear, &VaultClearCommand::finished, this, &CaptureHistoryView::clearFinishedWith);

    connect(m_sidebar, &VaultSidebar::searchTextChanged, this, &CaptureHistoryView::setSearchText);
    connect(m_views, &VaultRecordViews::chosen, this, &CaptureHistoryView::recordChosen);
    connect(m_views, &VaultRecordViews::openRequested, this, [this](const QUuid &id) {
        if (const CaptureHistoryRecord *record = m_listing.recordWithId(id)) openRecord(*record);
    });
    connect(m_views, &VaultRecordViews::trashRequested, this, [this](const QUuid &id) {
        if (const CaptureHistoryRecord *record = m_listing.recordWithId(id)) deleteRecord(*record);
    });
    connect(m_views, &VaultRecordViews::deleteRequested, this, &CaptureHistoryView::deleteSelected);
    connect(m_views, &VaultRecordViews::visibleChanged, this, &CaptureHistoryView::scheduleThumbnails);

    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_sidebar->searchField()->setFocus(Qt::ShortcutFocusReason);
        m_sidebar->searchField()->selectAll();
    });

    VaultDetailController::Services detail = VaultDetailController::servicesFor(
        m_s.history, m_s, [this](const CaptureHistoryRecord &record) { deleteRecord(record); });
    detail.dateText = [this](const QDateTime &date) { return m_listing.dateText(date, m_day->now()); };
    m_detailController = new VaultDetailController(std::move(detail), *m_detail, *this, this);
    m_detailController->selected = [this] { return selectedRecord(); };
    // The settings are read at every page shown, so a changed service
    // address applies to the next one.
    m_detail->preview()->setServiceBase([&store = m_s.store] { return ServiceConfig(store).baseURL(); });
    connect(m_detailController, &VaultDetailController::refreshWanted, this, [this] {
        updateDetail();
        // Upload marks on the rows and cards follow the uploads too.
        m_views->refreshMarks();
    });

    m_thumbnails = new VaultThumbnailRequests(
        m_s.history, [this] { return m_views->visible(m_viewMode == VaultViewMode::grid); },
        [this] { return m_viewMode == VaultViewMode::grid ? kGridThumbnailSize : kRowThumbnailSize; }, this);
    connect(m_thumbnails, &VaultThumbnailRequests::arrived, m_views, &VaultRecordViews::refreshRecord);
    m_diskUsage = new VaultDiskUsage(this);
    connect(m_diskUsage, &VaultDiskUsage::changed, this, [this] {
        updateToolbar();
        Q_EMIT diskUsageChanged();
    });
    connect(m_day, &VaultDayClock::dayChanged, this, &CaptureHistoryView::refreshDates);
}

// ---------------------------------------------------------------------------
// State

void CaptureHistoryView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        // A video shown or clicked next needs the media libraries: they load
        // on a worker now, not on the main thread at the first player.
        const auto &records = m_s.history.records();
        if (std::any_of(records.begin(), records.end(),
                        [](const CaptureHistoryRecord &r) { return r.kind == CaptureHistoryKind::video; }))
            MultimediaModule::warmUpInBackground();
        if (!m_selection && !m_listing.isEmpty()) setSelection(m_listing.firstId());
        // The search index and the disk usage (a look at every capture
        // file) are made a moment after the window came up, not while its
        // first screen is drawn: both would take cores from its thumbnails.
        // A search that comes first makes the index at once; its folding
        // then runs on workers.
        QTimer::singleShot(kIndexDelayMs, this, [this] {
            m_listing.index();
            refreshDiskUsage();
        });
    }
    // The rows are laid out by now: their thumbnails start decoding while
    // the window paints for the first time, not after.
    if (layout()) layout()->activate();
    m_thumbnails->requestVisible();
}

void CaptureHistoryView::setSelection(const std::optional<QUuid> &id) {
    m_selection = id;
    m_views->select(m_selection);
    updateDetail();
}

// The user picked a row or a card.
void CaptureHistoryView::recordChosen(const QUuid &id) {
    if (id == m_selection) return;
    m_selection = id;
    updateDetail();
    updateToolbar();
}

void CaptureHistoryView::openRecord(const CaptureHistoryRecord &record) {
    m_actions->open(record);
}

void CaptureHistoryView::setSearchText(const QString &text) {
    if (!m_listing.setSearchText(text)) return;
    if (m_sidebar->searchField()->text() != text) m_sidebar->searchField()->setText(text);
    rebuildList(true);
    normalizeSelection();
}

void CaptureHistoryView::setKindFilter(std::optional<CaptureHistoryKind> kind) {
    if (!m_listing.setKindFilter(kind)) return;
    m_toolbar->setKindFilter(kind);
    rebuildList(true);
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
    m_views->select(m_selection);
    scheduleThumbnails();
}

void CaptureHistoryView::normalizeSelection() {
    const auto next = m_listing.normalized(m_selection);
    if (next != m_selection) {
        setSelection(next);
    } else {
        // The detail pane keeps showing the same capture: a keystroke that
        // keeps the selection leaves it alone.
        m_views->select(m_selection);
    }
}

void CaptureHistoryView::recordsChanged() {
    const auto &records = m_s.history.records();
    m_listing.recordsChanged();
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

void CaptureHistoryView::rebuildList(bool mayWait) {
    // A search while the texts of a large vault are still being made ready:
    // the list stays as it is until they are, and the window keeps answering
    // (the last query typed by then is the one shown). When the records
    // change, the list follows them at once: the old one may name records
    // that are gone.
    if (mayWait && m_listing.rebuildWouldWait()) {
        if (m_waitingForIndex) return;
        m_waitingForIndex = true;
        m_listing.whenReady(this, [this] {
            m_waitingForIndex = false;
            rebuildList(true);
            normalizeSelection();
        });
        return;
    }
    m_listing.rebuild(m_day->now());
    showContent();
    m_sidebar->showEmpty(m_listing.isEmpty(), !m_listing.searchText().isEmpty(), m_listing.kindFilter());
    scheduleThumbnails();
}

void CaptureHistoryView::showContent() {
    m_views->show(m_listing.sections(), m_viewMode == VaultViewMode::grid, m_selection);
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

void CaptureHistoryView::refreshDates() {
    rebuildList();
    updateDetail();
    m_day->schedule();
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

// ---------------------------------------------------------------------------
// Actions on captures

void CaptureHistoryView::deleteSelected() {
    if (const CaptureHistoryRecord *record = selectedRecord()) deleteRecord(*record);
}

void CaptureHistoryView::deleteRecord(const CaptureHistoryRecord &record) {
    if (m_actions->remove(record)) setSelection(m_listing.firstId());
}

void CaptureHistoryView::clearVault() {
    m_actions->clear(diskUsage());
}

void CaptureHistoryView::clearFinishedWith(int stayed) {
    setSelection(stayed == 0 ? std::nullopt : m_listing.firstId());
    updateToolbar();
    Q_EMIT clearFinished(stayed);
}

QMenu *CaptureHistoryView::shareMenu(const CaptureHistoryRecord &record) {
    return m_actions->shareMenu(record);
}

void CaptureHistoryView::shareSelected() {
    if (const CaptureHistoryRecord *record = selectedRecord()) m_actions->share(*record, *m_toolbar->shareButton());
}

void CaptureHistoryView::revealSelected() {
    if (const CaptureHistoryRecord *record = selectedRecord()) m_actions->reveal(*record);
}
