// The Capture Vault window's actions on a real store in a temporary folder:
// clearing the vault, the share menu, and the grid's clicks, menu and
// painting.
#include "VaultWindowFixture.h"
#include "testing/EventLoopMarker.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/VaultGrid.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultToolbar.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

class TestVaultWindowActions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clearingRunsInTheBackground();
    void clearingCanBeCancelled();
    void sharing();
    void gridClicksOpenAndTrash();
    void gridPaintsAndAsksOnlyForCardsOnScreen();
};

void TestVaultWindowActions::clearingRunsInTheBackground() {
    WindowFixture f;
    CaptureHistoryManager &vault = f.openElsewhere(40);
    CaptureHistoryView &view = f.show();
    QTRY_VERIFY(!view.diskUsage().isEmpty());
    // These files lie outside the vault's folders and the save folder.
    CaptureHistoryRecord outside = f.seed[5];
    QSignalSpy finished(&view, &CaptureHistoryView::clearFinished);
    view.clearVault();
    QCOMPARE(f.confirmations, QStringList{"Move all 40 captures to the Trash?"});
    // The four recordings have no file; the other files are the user's own.
    QVERIFY2(f.confirmationMessages.first().endsWith(
                 " 36 captures saved outside the vault leave it; their files stay in their folders."),
             qPrintable(f.confirmationMessages.first()));
    // The window answers while the files move.
    QVERIFY(vault.isClearing() || finished.size() == 1);
    QVERIFY(finished.wait(20000) || finished.size() == 1);
    // Files outside the vault's folders and the save folder are the user's:
    // their records leave the vault, the files stay where they are...
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY(vault.records().empty());
    QCOMPARE(view.selection(), std::nullopt);
    QVERIFY(QFileInfo::exists(outside.filePath));
    QVERIFY(f.vault.notifier.notices.isEmpty());

    // ...while captures in the save folder go.
    WindowFixture g;
    g.addRecords(30);
    CaptureHistoryManager &saved = g.open();
    CaptureHistoryView &second = g.show();
    QSignalSpy done(&second, &CaptureHistoryView::clearFinished);
    second.clearVault();
    QVERIFY(done.wait(20000) || done.size() == 1);
    QCOMPARE(done.first().first().toInt(), 0);
    QVERIFY(saved.records().empty());
    QCOMPARE(second.selection(), std::nullopt);
    QCOMPARE(second.toolbar()->statsLabel()->text().left(7), QStringLiteral("0 items"));
    QVERIFY(!QFileInfo::exists(g.seed[0].filePath));
}

void TestVaultWindowActions::clearingCanBeCancelled() {
    WindowFixture f;
    f.addRecords(2);
    CaptureHistoryManager &vault = f.open();
    CaptureHistoryView &view = f.show();
    f.confirmAnswer = false;
    view.clearVault();
    QVERIFY(!vault.isClearing());
    QVERIFY(runQueuedCallsPostedSoFar());
    QCOMPARE(vault.records().size(), size_t(2));
    QCOMPARE(f.confirmations.size(), 1);
}

void TestVaultWindowActions::sharing() {
    WindowFixture f;
    f.addRecords(2);
    f.open();
    // No bus: no application chooser, so the menu offers "Open".
    FileSharer sharer{QDBusConnection(QString())};
    QList<QStringList> launched;
    sharer.setLauncher([&](const QString &program, const QStringList &arguments) {
        launched << (QStringList{program} + arguments);
        return true;
    });
    sharer.setProgramFinder([](const QString &program) { return program == QLatin1String("xdg-email"); });
    f.sharer = &sharer;
    QStringList copiedText;
    f.copyPlainText = [&](const QString &text) { copiedText << text; };
    CaptureHistoryView &view = f.show();
    const auto entries = [](QMenu *menu) {
        QMap<QString, QAction *> named;
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) named.insert(a->text(), a);
        return named;
    };

    // Record 1 was uploaded: its link can be copied too.
    view.setSelection(f.seed[1].id);
    const QString path = f.seed[1].filePath;
    QMenu *menu = view.shareMenu(*view.selectedRecord());
    QStringList texts;
    for (QAction *a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
    QCOMPARE(texts, (QStringList{"Copy File", "Copy Link", "—", "Send by Email…", "Open", "—", "Show in Folder"}));
    auto named = entries(menu);
    named["Copy File"]->trigger();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(data->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(path).toEncoded());
    named["Copy Link"]->trigger();
    QCOMPARE(copiedText, QStringList{*f.seed[1].remoteURL});
    named["Send by Email…"]->trigger();
    QCOMPARE(launched, (QList<QStringList>{{"xdg-email", "--attach", path}}));
    named["Open"]->trigger();
    QCOMPARE(f.opened, QStringList{path});
    named["Show in Folder"]->trigger();
    QCOMPARE(f.revealer.revealed, QStringList{path});
    delete menu;

    // Not uploaded, and no mail helper: neither entry.
    sharer.setProgramFinder([](const QString &) { return false; });
    view.setSelection(f.seed[0].id);
    menu = view.shareMenu(*view.selectedRecord());
    named = entries(menu);
    QVERIFY(!named.contains("Copy Link"));
    QVERIFY(!named.contains("Send by Email…"));
    QVERIFY(named.contains("Copy File"));
    delete menu;

    // A file removed outside the app: a notice, no menu.
    QFile::remove(f.seed[0].filePath);
    view.shareSelected();
    QVERIFY(!view.findChild<QMenu *>());
    QCOMPARE(f.vault.notifier.notices.size(), 1);
    QCOMPARE(f.vault.notifier.notices.first().title, QStringLiteral("Nothing to Share"));
    QCOMPARE(f.vault.notifier.notices.first().body, QStringLiteral("This capture's file is no longer on disk."));
    QVERIFY(f.vault.notifier.notices.first().critical);
    QVERIFY(!f.vault.notifier.notices.first().sound);
    QCOMPARE(f.vault.vault->records().size(), size_t(2));
}

void TestVaultWindowActions::gridClicksOpenAndTrash() {
    WindowFixture f;
    f.addRecords(6);  // 0 screenshot, 2 Scroll Snip, 3 video, ...
    CaptureHistoryManager &vault = f.open();
    f.vault.settings->store().setValue("vaultViewMode", "grid");
    CaptureHistoryView &view = f.show();
    VaultGrid *grid = view.sidebar()->gridView();
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->selection(), std::optional(f.seed[0].id));
    auto centre = [&](int i) { return grid->cardRect(f.seed[size_t(i)].id).center(); };

    // A click selects and drives the detail pane.
    QTest::mouseClick(grid, Qt::LeftButton, {}, centre(2));
    QCOMPARE(view.selection(), std::optional(f.seed[2].id));
    QCOMPARE(grid->selection(), std::optional(f.seed[2].id));
    QCOMPARE(view.detailPane()->shownID(), std::optional(f.seed[2].id));
    // A click between the cards selects nothing new.
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(grid->width() / 2, centre(2).y()));
    QCOMPARE(view.selection(), std::optional(f.seed[2].id));

    // A double click on a video shows it in its folder and keeps it
    // selected; on a still it opens the editor.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, centre(3));
    QCOMPARE(f.revealer.revealed, QStringList{f.seed[3].filePath});
    QCOMPARE(view.selection(), std::optional(f.seed[3].id));
    QVERIFY(f.annotated.isEmpty());
    QTest::mouseDClick(grid, Qt::LeftButton, {}, centre(2));
    QCOMPARE(f.annotated, QList<QUuid>{f.seed[2].id});
    QCOMPARE(f.revealer.revealed.size(), 1);

    // Arrow keys do not move the selection.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(view.selection(), std::optional(f.seed[2].id));

    // The context menu of a card that is not selected: "Open", a line,
    // "Move to Trash", which trashes that card and selects the first left.
    QMenu *menu = grid->contextMenu(f.seed[4].id);
    QStringList items;
    for (QAction *a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(items, (QStringList{"Open", "-", "Move to Trash"}));
    QCOMPARE(view.selection(), std::optional(f.seed[2].id));  // opening the menu selects nothing
    menu->actions().last()->trigger();
    delete menu;
    QCOMPARE(vault.records().size(), size_t(5));
    QVERIFY(!QFileInfo::exists(f.seed[4].filePath));
    QCOMPARE(view.selection(), std::optional(f.seed[0].id));
    QVERIFY(grid->cardRect(f.seed[4].id).isNull());
    menu = grid->contextMenu(f.seed[3].id);
    menu->actions().first()->trigger();  // "Open" on the video
    delete menu;
    QCOMPARE(f.revealer.revealed.size(), 2);

    // Delete with the grid focused trashes the selected capture.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(vault.records().size(), size_t(4));
    QVERIFY(!QFileInfo::exists(f.seed[0].filePath));
    QCOMPARE(view.selection(), std::optional(f.seed[1].id));

    // Back to the list: the selection belongs to the window and stays.
    view.setViewMode(VaultViewMode::list);
    QCOMPARE(f.selectedTitle(), QStringLiteral("Capture 1"));
}

void TestVaultWindowActions::gridPaintsAndAsksOnlyForCardsOnScreen() {
    WindowFixture f;
    CaptureHistoryManager &vault = f.openElsewhere(300);
    f.vault.settings->store().setValue("vaultViewMode", "grid");
    CaptureHistoryView &view = f.show();
    VaultGrid *grid = view.sidebar()->gridView();
    // Thumbnails at 480 px for the cards on screen, newest first.
    QTRY_VERIFY(vault.thumbnails().cached(f.seed[0].id, CaptureHistoryView::kGridThumbnailSize).has_value());
    const int asked = view.thumbnailRequests();
    QVERIFY2(asked > 0 && asked <= 12, qPrintable(QString::number(asked)));
    QVERIFY(!vault.thumbnails().cached(f.seed[0].id, CaptureHistoryView::kRowThumbnailSize).has_value());
    grid->repaint();
    QVERIFY2(grid->lastPaintedCards() > 0 && grid->lastPaintedCards() <= 12,
             qPrintable(QString::number(grid->lastPaintedCards())));

    // Scrolled to the end: the last cards come on screen and are asked for.
    grid->scrollBar()->setValue(grid->scrollBar()->maximum());
    const QUuid last = f.seed.back().id;
    QVERIFY(grid->cardRect(last).intersects(grid->rect()));
    QTRY_VERIFY(vault.thumbnails().cached(last, CaptureHistoryView::kGridThumbnailSize).has_value());
    QVERIFY(view.thumbnailRequests() <= asked + 12);

    // A search keeps the grid to the matches; Delete on an empty result
    // does nothing.
    // (The first search of a large vault comes once its texts are ready.)
    view.setSearchText(QStringLiteral("capture 299"));
    QTRY_COMPARE(grid->cardCount(), 1);
    view.setSearchText(QStringLiteral("no such words"));
    QVERIFY(view.sidebar()->emptyState()->isVisible());
    view.deleteSelected();
    QCOMPARE(vault.records().size(), size_t(300));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultWindowActions)
#include "tst_vault_window_actions.moc"
