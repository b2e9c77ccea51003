// The Capture Vault window on a real store in a temporary folder: selection
// across changes, search, Delete, filters, the toolbar, the editor, and
// pictures of the window in light and dark.
#include "VaultWindowFixture.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/VaultTestSupport.h"
#include "platform/desktop/FileRevealer.h"
#include "platform/desktop/FileSharer.h"
#include "testing/EventLoopMarker.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/RecordRowDelegate.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/DetailEditor.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultFilterPill.h"
#include "vault-window/VaultGrid.h"
#include "vault-window/VaultListModel.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultToolbar.h"
#include "vault-window/VaultViewModeToggle.h"
#include "vault-window/VaultZoomBar.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 32));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(24, 24, 26));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(45, 45, 48));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 158));
    return p;
}

void saveScreen(QWidget &widget, const QString &name) {
    QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    QVERIFY(widget.grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/") + name + ".png"));
}

}  // namespace

class TestVaultWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsACaptureByAWordAndTrashesItWithDelete();
    void selectionFollowsFiltersAndSearch();
    void listKeepsSelectionAndScrollAcrossChanges();
    void deleteElsewhereDoesNotLeaveAStaleSelection();
    void pillsToolbarAndEmptyStates();
    void sizeAndTotalFollowARewrittenFile();
    void narrowWindowKeepsTheMenuButton();
    void viewModeIsStored();
    void ctrlFFocusesTheSearch();
    void editorSavesAndReverts();
    void zoomBarLimits();
    void thumbnailsComeFromTheCache();
    void theFirstScreenIsReadBeforeTheWindowIsBuilt_data();
    void theFirstScreenIsReadBeforeTheWindowIsBuilt();
    void sectionsMoveAtMidnight();
    void pictures_data();
    void pictures();
};

void TestVaultWindow::findsACaptureByAWordAndTrashesItWithDelete() {
    WindowFixture f;
    f.addRecords(3);
    f.seed[1].ocrText = QStringLiteral("Quarterly invoice from Acme");
    f.open();
    CaptureHistoryView &view = f.show();
    // Opening selects the newest capture.
    QCOMPARE(view.selection(), std::optional(f.seed[0].id));
    QCOMPARE(f.selectedTitle(), QStringLiteral("Capture 0"));

    QTest::keyClicks(view.sidebar()->searchField(), QStringLiteral("acme"));
    QCOMPARE(view.filteredRecords().size(), size_t(1));
    QCOMPARE(view.selection(), std::optional(f.seed[1].id));
    // Delete while typing in the search field trashes nothing.
    QTest::keyClick(view.sidebar()->searchField(), Qt::Key_Delete);
    QCOMPARE(f.vault.vault->records().size(), size_t(3));

    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.vault.vault->records().size(), size_t(2));
    QVERIFY(!QFileInfo::exists(f.seed[1].filePath));
    QVERIFY(QFileInfo::exists(VaultFixture::trashFiles() + "/c1.png"));
    QCOMPARE(view.selection(), std::nullopt);
    QVERIFY(view.sidebar()->emptyState()->isVisible());
    QCOMPARE(view.sidebar()->emptyState()->findChildren<QLabel *>().at(1)->text(), QStringLiteral("No matches"));

    // Clearing the search selects the newest capture again.
    view.sidebar()->clearSearchButton()->click();
    QCOMPARE(view.selection(), std::optional(f.seed[0].id));
}

void TestVaultWindow::selectionFollowsFiltersAndSearch() {
    WindowFixture f;
    f.addRecords(12, false);
    f.open();
    CaptureHistoryView &view = f.show();
    const QUuid scroll = f.seed[2].id;  // a Scroll Snip
    view.setSelection(scroll);
    view.setKindFilter(CaptureHistoryKind::scrollSnip);  // still includes it
    QCOMPARE(view.selection(), std::optional(scroll));
    view.setKindFilter(CaptureHistoryKind::video);  // excludes it: first video
    QCOMPARE(view.selection(), std::optional(f.seed[3].id));
    view.setSearchText(QStringLiteral("capture 13"));  // nothing
    QCOMPARE(view.selection(), std::nullopt);
    QCOMPARE(view.selectedRecord(), nullptr);
    view.setSearchText(QString());
    QCOMPARE(view.selection(), std::optional(f.seed[3].id));
    view.setKindFilter(std::nullopt);
    view.setSearchText(QStringLiteral("   "));
    QCOMPARE(view.filteredRecords().size(), size_t(12));
}

void TestVaultWindow::listKeepsSelectionAndScrollAcrossChanges() {
    WindowFixture f;
    f.addRecords(300, false);
    CaptureHistoryManager &vault = f.open();
    CaptureHistoryView &view = f.show();
    view.setSelection(f.seed[150].id);
    f.list()->scrollTo(view.listModel()->index(view.listModel()->rowOf(f.seed[150].id)));
    const int scroll = f.list()->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    QSignalSpy resets(view.listModel(), &QAbstractItemModel::modelReset);

    // A retitle elsewhere and new recognised text: rows repaint in place.
    vault.updateDetails(f.seed[10].id, QStringLiteral("Renamed elsewhere"), std::nullopt);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(f.list()->verticalScrollBar()->value(), scroll);
    QCOMPARE(f.selectedTitle(), QStringLiteral("Capture 150"));
    QCOMPARE(view.listModel()->index(view.listModel()->rowOf(f.seed[10].id)).data().toString(),
             QStringLiteral("Renamed elsewhere"));
    // The new title is searchable (once the vault's texts are ready: the
    // first search of a large vault waits for them without holding up the
    // window).
    view.setSearchText(QStringLiteral("renamed ELSEWHERE"));
    QTRY_COMPARE(view.filteredRecords().size(), size_t(1));
    view.setSearchText(QString());
    view.setSelection(f.seed[150].id);

    // A new capture changes the rows: the selection and the visible rows stay.
    f.list()->scrollTo(view.listModel()->index(view.listModel()->rowOf(f.seed[150].id)));
    const int before = f.list()->visualRect(view.listModel()->index(view.listModel()->rowOf(f.seed[150].id))).top();
    QSignalSpy changed(&vault, &CaptureHistoryManager::recordsChanged);
    CaptureHistoryRecord added = f.seed[0];
    added.id = QUuid::createUuid();
    added.filePath = f.files + "/new.png";
    added.title = QStringLiteral("Brand new");
    vault.insert(added);
    QVERIFY(changed.wait());
    QCOMPARE(f.selectedTitle(), QStringLiteral("Capture 150"));
    const int after = f.list()->visualRect(view.listModel()->index(view.listModel()->rowOf(f.seed[150].id))).top();
    QVERIFY2(std::abs(after - before) <= RecordRowDelegate::kRowHeight,
             qPrintable(QString("%1 %2").arg(before).arg(after)));
}

void TestVaultWindow::deleteElsewhereDoesNotLeaveAStaleSelection() {
    WindowFixture f;
    f.addRecords(4);
    CaptureHistoryManager &vault = f.open();
    CaptureHistoryView &view = f.show();
    view.setSelection(f.seed[2].id);
    QVERIFY(vault.deleteRecord(f.seed[2]));  // another window, retention, ...
    // The selection moved to the record the list highlights, so Delete
    // trashes what the user sees selected.
    QCOMPARE(view.selection(), std::optional(f.seed[0].id));
    QCOMPARE(f.selectedTitle(), QStringLiteral("Capture 0"));
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QVERIFY(!QFileInfo::exists(f.seed[0].filePath));
    QVERIFY(QFileInfo::exists(f.seed[1].filePath));
}

void TestVaultWindow::pillsToolbarAndEmptyStates() {
    WindowFixture f;
    f.open();
    CaptureHistoryView &view = f.show();
    VaultToolbar *toolbar = view.toolbar();
    // Empty vault: "0 items", a faded disabled clear button, no share button.
    QVERIFY(toolbar->statsLabel()->text().startsWith(QStringLiteral("0 items")));
    QVERIFY(!toolbar->clearButton()->isEnabled());
    QVERIFY(!toolbar->shareButton()->isVisible());
    QCOMPARE(view.sidebar()->emptyState()->findChildren<QLabel *>().at(1)->text(), QStringLiteral("No captures yet"));

    WindowFixture g;
    g.addRecords(1);
    g.open();
    CaptureHistoryView &one = g.show();
    // The count first; the disk usage joins it once measured.
    QVERIFY(one.toolbar()->statsLabel()->text().startsWith(QStringLiteral("1 item")));
    QTRY_VERIFY(one.toolbar()->statsLabel()->text().startsWith(QStringLiteral("1 item • ")));
    QVERIFY(one.toolbar()->shareButton()->isVisible());

    // Pills: a kind toggles; "All" clears; a filter that matches nothing with
    // no search names the kind: the vault itself is not empty.
    one.toolbar()->kindPill(CaptureHistoryKind::video)->click();
    QCOMPARE(one.kindFilter(), std::optional(CaptureHistoryKind::video));
    QVERIFY(one.toolbar()->kindPill(CaptureHistoryKind::video)->isActive());
    QVERIFY(!one.toolbar()->allPill()->isActive());
    QCOMPARE(one.sidebar()->emptyState()->findChildren<QLabel *>().at(1)->text(), QStringLiteral("No recordings yet"));
    one.toolbar()->kindPill(CaptureHistoryKind::scrollSnip)->click();
    QCOMPARE(one.sidebar()->emptyState()->findChildren<QLabel *>().at(1)->text(),
             QStringLiteral("No Scroll Snips yet"));
    one.toolbar()->kindPill(CaptureHistoryKind::scrollSnip)->click();
    QCOMPARE(one.kindFilter(), std::nullopt);
    one.toolbar()->kindPill(CaptureHistoryKind::scrollSnip)->click();
    one.toolbar()->allPill()->click();
    QCOMPARE(one.kindFilter(), std::nullopt);
    QVERIFY(one.toolbar()->allPill()->isActive());
    // The search field ends in the hint when empty, the clear button otherwise.
    QVERIFY(one.sidebar()->keyHint()->isVisible());
    one.setSearchText(QStringLiteral("x"));
    QVERIFY(!one.sidebar()->keyHint()->isVisible());
    QVERIFY(one.sidebar()->clearSearchButton()->isVisible());
}

// Saving edits over a capture rewrites its file: the total in the toolbar
// and the size chip read it again, instead of the size it had before.
void TestVaultWindow::sizeAndTotalFollowARewrittenFile() {
    WindowFixture f;
    f.addRecords(1);
    f.open();
    CaptureHistoryView &view = f.show();
    QTRY_VERIFY(!view.diskUsage().isEmpty());
    const QString before = view.diskUsage();
    const QString chipBefore = *f.vault.vault->fileSizeString(f.seed[0]);
    QVERIFY(view.toolbar()->statsLabel()->text().endsWith(before));

    // Noise compresses badly: the new PNG is many times the old one.
    QImage flattened(1200, 800, QImage::Format_RGB32);
    for (int y = 0; y < flattened.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(flattened.scanLine(y));
        for (int x = 0; x < flattened.width(); ++x) line[x] = quint32(x * 2654435761u ^ y * 40503u);
    }
    QVERIFY(f.vault.vault->saveEdits(EditorEdits{}, flattened, f.seed[0].id));
    QTRY_VERIFY(view.diskUsage() != before);
    QTRY_VERIFY(view.toolbar()->statsLabel()->text().endsWith(view.diskUsage()));
    const QString chipAfter = *f.vault.vault->fileSizeString(f.vault.vault->records().front());
    QVERIFY(chipAfter != chipBefore);
    QStringList chips;
    for (const VaultBadge *chip : view.detailPane()->chips()) chips << chip->content().text;
    QVERIFY2(chips.contains(chipAfter) && !chips.contains(chipBefore), qPrintable(chips.join(" | ")));
}

// A small or scaled screen (1920 pixels at scale 2 is 960 wide): the
// application menu, shown in the toolbar on desktops without a tray, and the
// other trailing buttons stay inside the window; the count gives way.
void TestVaultWindow::narrowWindowKeepsTheMenuButton() {
    WindowFixture f;
    f.addRecords(3);
    f.open();
    CaptureHistoryView &view = f.show();
    QMenu menu;
    VaultToolbar *toolbar = view.toolbar();
    toolbar->setShellMenu(&menu);
    QVERIFY(toolbar->shellMenuButton());
    for (int width : {1120, 960}) {
        view.resize(width, 540);
        QTRY_COMPARE(toolbar->width(), width);
        for (QWidget *button : std::initializer_list<QWidget *>{toolbar->shellMenuButton(), toolbar->clearButton(),
                                                                toolbar->viewModeToggle()}) {
            const QRect at(button->mapTo(toolbar, QPoint(0, 0)), button->size());
            QVERIFY2(toolbar->rect().contains(at),
                     qPrintable(QStringLiteral("%1 wide: a button ends at %2").arg(width).arg(at.right())));
        }
    }
    saveScreen(view, QStringLiteral("vault-narrow-no-tray"));
    toolbar->setShellMenu(nullptr);
    QVERIFY(!toolbar->shellMenuButton());
}

void TestVaultWindow::viewModeIsStored() {
    WindowFixture f;
    f.addRecords(5, false);
    f.open();
    f.vault.settings->store().setValue("vaultViewMode", "Grid");
    CaptureHistoryView &view = f.show();
    QCOMPARE(view.viewMode(), VaultViewMode::list);
    VaultViewModeToggle *toggle = view.toolbar()->viewModeToggle();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->segmentRect(VaultViewMode::grid).center());
    QCOMPARE(view.viewMode(), VaultViewMode::grid);
    QCOMPARE(f.vault.settings->store().value("vaultViewMode").toString(), QStringLiteral("grid"));
    f.show();
    QCOMPARE(f.view->viewMode(), VaultViewMode::grid);
    QVERIFY(f.view->sidebar()->gridView()->isVisible());
    QVERIFY(!f.view->sidebar()->listView()->isVisible());
    toggle = f.view->toolbar()->viewModeToggle();

    // Moving from one segment straight onto the other leaves only it hovered.
    QTest::mouseMove(toggle, toggle->segmentRect(VaultViewMode::list).center());
    QTest::mouseMove(toggle, toggle->segmentRect(VaultViewMode::grid).center());
    QCOMPARE(toggle->hovered(), std::optional(VaultViewMode::grid));
}

void TestVaultWindow::ctrlFFocusesTheSearch() {
    WindowFixture f;
    f.addRecords(3, false);
    f.open();
    CaptureHistoryView &view = f.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(view.sidebar()->searchField()->hasFocus());
}

void TestVaultWindow::editorSavesAndReverts() {
    WindowFixture f;
    f.addRecords(4, false);
    CaptureHistoryManager &vault = f.open();
    CaptureHistoryView &view = f.show();
    DetailEditor *editor = view.detailPane()->editor();
    QVERIFY(!editor->saveButton()->isVisible());
    QVERIFY(!editor->captionInput()->isVisible());  // a still: no caption

    // Return while not dirty does nothing.
    editor->titleInput()->setFocus();
    QTest::keyClick(editor->titleInput(), Qt::Key_Return);
    QCOMPARE(vault.records().front().title, QStringLiteral("Capture 0"));

    editor->titleInput()->selectAll();
    QTest::keyClicks(editor->titleInput(), QStringLiteral("Budget review"));
    QVERIFY(editor->saveButton()->isVisible());
    editor->revert();
    QCOMPARE(editor->titleInput()->text(), QStringLiteral("Capture 0"));
    QVERIFY(!editor->saveButton()->isVisible());
    QVERIFY(!editor->titleInput()->hasFocus());

    editor->titleInput()->selectAll();
    QTest::keyClicks(editor->titleInput(), QStringLiteral("Budget review  "));
    QTest::keyClick(editor->titleInput(), Qt::Key_Return);
    QCOMPARE(vault.records().front().title, QStringLiteral("Budget review"));
    QVERIFY(!editor->saveButton()->isVisible());

    // A video's caption: typing shows Save; another capture drops the edit.
    view.setSelection(f.seed[3].id);
    QVERIFY(editor->captionInput()->isVisible());
    editor->captionInput()->setPlainText(QStringLiteral("Walkthrough"));
    QVERIFY(editor->isDirty());
    view.setSelection(f.seed[1].id);
    view.setSelection(f.seed[3].id);
    QVERIFY(!editor->isDirty());
    editor->captionInput()->setPlainText(QStringLiteral("Walkthrough"));
    editor->saveButton()->click();
    QCOMPARE(f.recordTitled("Capture 3").caption, std::optional(QStringLiteral("Walkthrough")));
}

void TestVaultWindow::zoomBarLimits() {
    VaultZoomBar bar;
    QSignalSpy asked(&bar, &VaultZoomBar::zoomRequested);
    bar.setZoom(0.25);
    QVERIFY(!bar.zoomOutButton()->isEnabled());
    QTest::mouseClick(bar.zoomOutButton(), Qt::LeftButton);
    QCOMPARE(asked.size(), 0);
    bar.zoomInButton()->click();
    QCOMPARE(asked.takeFirst().first().toDouble(), 0.3125);
    bar.setZoom(3.9);
    bar.zoomInButton()->click();
    QCOMPARE(asked.takeFirst().first().toDouble(), 4.0);
    bar.setZoom(4.0);
    QVERIFY(!bar.zoomInButton()->isEnabled());
    QCOMPARE(bar.resetButton()->text(), QStringLiteral("400%"));
    bar.resetButton()->click();
    QCOMPARE(asked.takeFirst().first().toDouble(), 1.0);
}

void TestVaultWindow::thumbnailsComeFromTheCache() {
    WindowFixture f;
    CaptureHistoryManager &vault = f.openElsewhere(40);
    CaptureHistoryView &view = f.show();
    // Rows on screen are asked for once; their pictures land in the cache.
    QTRY_VERIFY(view.thumbnailRequests() > 0);
    const int asked = view.thumbnailRequests();
    QVERIFY2(asked < 20, qPrintable(QString::number(asked)));  // only what is on screen
    QTRY_VERIFY(vault.thumbnails().cached(f.seed[0].id, CaptureHistoryView::kRowThumbnailSize).has_value());
    QVERIFY(runQueuedCallsPostedSoFar());
    // Scrolling to the end asks for the rows that came on screen.
    f.list()->scrollToBottom();
    QTRY_VERIFY(view.thumbnailRequests() > asked);
    QTRY_VERIFY(vault.thumbnails().cached(f.seed.back().id, CaptureHistoryView::kRowThumbnailSize).has_value());
}

void TestVaultWindow::theFirstScreenIsReadBeforeTheWindowIsBuilt_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("otherSize");
    QTest::newRow("list") << "list" << CaptureHistoryView::kRowThumbnailSize << CaptureHistoryView::kGridThumbnailSize;
    QTest::newRow("grid") << "grid" << CaptureHistoryView::kGridThumbnailSize << CaptureHistoryView::kRowThumbnailSize;
}

// Before a window exists, the newest captures' thumbnails are made at the
// size of the layout the user left, and no more than a screen's worth.
void TestVaultWindow::theFirstScreenIsReadBeforeTheWindowIsBuilt() {
    QFETCH(QString, mode);
    QFETCH(int, size);
    QFETCH(int, otherSize);
    WindowFixture f;
    CaptureHistoryManager &vault = f.openElsewhere(40);
    f.vault.settings->store().setValue(QLatin1String(VaultViewModes::kSettingsKey), mode);
    // As tall as the window the fixture shows.
    const int shown = CaptureHistoryView::firstScreenCount(VaultViewModes::fromRaw(mode), 700);
    CaptureHistoryView::prefetchFirstScreen(vault, f.vault.settings->store(), 700);
    // Recordings have no file here: nothing to picture.
    const auto still = [&](int i) { return f.seed[size_t(i)].kind != CaptureHistoryKind::video; };
    for (int i = 0; i < shown; ++i)
        if (still(i))
            QTRY_VERIFY2(vault.thumbnails().cached(f.seed[size_t(i)].id, size), qPrintable(QString::number(i)));
    QVERIFY(runQueuedCallsPostedSoFar());
    for (int i = shown; i < 40; ++i) {
        QVERIFY(!vault.thumbnails().cached(f.seed[size_t(i)].id, size));
        QVERIFY(!vault.thumbnails().cache().isInFlight(CaptureThumbnailCache::key(f.seed[size_t(i)].id, size)));
    }
    QVERIFY(!vault.thumbnails().cached(f.seed[0].id, otherSize));
    // The window that opens shows no capture beyond those read.
    CaptureHistoryView &view = f.show();
    QCOMPARE(view.viewMode(), VaultViewModes::fromRaw(mode));
    std::vector<const CaptureHistoryRecord *> onScreen = view.sidebar()->gridView()->visibleRecords();
    if (mode == QLatin1String("list")) {
        const QRect area = f.list()->viewport()->rect();
        for (int row = 0; row < view.listModel()->rowCount(); ++row)
            if (f.list()->visualRect(view.listModel()->index(row)).intersects(area))
                if (const CaptureHistoryRecord *record = view.listModel()->recordAt(row)) onScreen.push_back(record);
    }
    QVERIFY(onScreen.size() >= 4);
    for (const CaptureHistoryRecord *record : onScreen) QVERIFY(record - vault.records().data() < shown);
}

void TestVaultWindow::sectionsMoveAtMidnight() {
    WindowFixture f;
    f.addRecords(2, false);  // 15:00 and 09:00 today
    f.open();
    CaptureHistoryView &view = f.show();
    QCOMPARE(view.sections().size(), size_t(1));
    QCOMPARE(view.sections().front().title, QStringLiteral("Today"));
    f.clock = f.clock.addDays(1);
    view.refreshDates();
    QCOMPARE(view.sections().front().title, QStringLiteral("Yesterday"));
    QCOMPARE(view.listModel()->sectionTitle(0), QStringLiteral("Yesterday"));
}

void TestVaultWindow::pictures_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("dark");
    for (int count : {0, 3, 10000})
        for (bool dark : {false, true}) QTest::addRow("%d-%s", count, dark ? "dark" : "light") << count << dark;
}

void TestVaultWindow::pictures() {
    QFETCH(int, count);
    QFETCH(bool, dark);
    WindowFixture f;
    f.addRecords(count, count <= 100);
    if (count >= 3) f.seed[0].ocrText = QStringLiteral("Quarterly invoice");
    CaptureHistoryManager &vault = f.open();
    const QPalette previous = QApplication::palette();
    if (dark) QApplication::setPalette(darkPalette());
    CaptureHistoryView &view = f.show();
    if (count > 0) {
        QTRY_VERIFY(!view.detailPane()->preview()->hasImage() == (count > 100));
        QTRY_VERIFY(count > 100 || vault.thumbnails().cached(f.seed[2].id, 320).has_value());
        QTRY_VERIFY(!view.diskUsage().isEmpty());
    }
    QTest::qWait(50);  // the repaint of the arrived thumbnails
    saveScreen(view, QStringLiteral("vault-%1-%2").arg(count).arg(dark ? "dark" : "light"));
    if (count == 3) {
        view.setSearchText(QStringLiteral("invoice"));
        saveScreen(view, QStringLiteral("vault-search-%1").arg(dark ? "dark" : "light"));
        view.setViewMode(VaultViewMode::grid);
        view.setSearchText(QString());
        QTRY_VERIFY(vault.thumbnails().cached(f.seed[2].id, CaptureHistoryView::kGridThumbnailSize).has_value());
        QTest::qWait(50);
        saveScreen(view, QStringLiteral("vault-grid-%1").arg(dark ? "dark" : "light"));
        // A kind with no captures while the vault holds others.
        view.setViewMode(VaultViewMode::list);
        view.setKindFilter(CaptureHistoryKind::video);
        saveScreen(view, QStringLiteral("vault-empty-kind-%1").arg(dark ? "dark" : "light"));
    }
    if (count == 10000) {
        // Scrolled part way into a section: its header stays pinned on top.
        view.setViewMode(VaultViewMode::grid);
        VaultGrid *grid = view.sidebar()->gridView();
        grid->scrollBar()->setValue(int(grid->gridLayout().sections()[1].gridTop) + 40);
        QTest::qWait(50);
        saveScreen(view, QStringLiteral("vault-grid-10000-%1").arg(dark ? "dark" : "light"));
    }
    f.view.reset();
    QApplication::setPalette(previous);
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultWindow)
#include "tst_vault_window.moc"
