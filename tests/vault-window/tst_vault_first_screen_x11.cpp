// The vault window's opening figure: the probe reports once, at the paint
// that shows every capture on the first screen with its thumbnail, in a real
// window on the test display.
#include "VaultWindowFixture.h"
#include "vault-window/VaultFirstScreenProbe.h"
#include "vault-window/VaultGrid.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(VaultViewMode)

class TestVaultFirstScreenX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsThePaintWithTheFirstThumbnails_data() {
        QTest::addColumn<VaultViewMode>("mode");
        QTest::addColumn<int>("records");
        QTest::newRow("list") << VaultViewMode::list << 40;
        QTest::newRow("grid") << VaultViewMode::grid << 40;
        QTest::newRow("empty vault") << VaultViewMode::list << 0;
    }

    void reportsThePaintWithTheFirstThumbnails() {
        QFETCH(VaultViewMode, mode);
        QFETCH(int, records);
        WindowFixture f;
        f.addRecords(records);
        CaptureHistoryManager &history = f.open();
        CaptureHistoryView &view = f.show(false);
        view.setViewMode(mode);
        QElapsedTimer opening;
        opening.start();
        QList<double> reports;
        bool readyWhenReported = false;
        new VaultFirstScreenProbe(view, history, opening, [&](const VaultFirstScreenProbe::Times &times) {
            QVERIFY(times.firstPaint <= times.firstScreen);
            reports << times.firstScreen;
            readyWhenReported = records == 0 || VaultFirstScreenProbe::firstScreenReady(view, history);
        });
        // Nothing is painted before the window shows.
        QVERIFY(!VaultFirstScreenProbe::firstScreenReady(view, history));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
        QVERIFY(readyWhenReported);
        QVERIFY(reports.first() >= 0 && reports.first() <= double(opening.elapsed()) + 1);
        if (records > 0) {
            // Thumbnails were on their way before: the figure counts them.
            const int side = mode == VaultViewMode::grid ? CaptureHistoryView::kGridThumbnailSize
                                                         : CaptureHistoryView::kRowThumbnailSize;
            QVERIFY(history.thumbnails().cached(history.records().front().id, side));
        }
        // Later paints (scrolling, a resize) report nothing more.
        view.resize(view.width() + 40, view.height());
        view.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultFirstScreenX11)
#include "tst_vault_first_screen_x11.moc"
