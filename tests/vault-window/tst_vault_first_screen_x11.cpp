// The vault window's opening figure: the probe reports once, at the paint
// that shows every capture on the first screen with its thumbnail, in a real
// window on the test display.
#include "VaultWindowFixture.h"
#include "testing/MainThreadPing.h"
#include "vault-window/VaultSidebar.h"
#include "vault-window/VaultFirstScreenProbe.h"
#include "vault-window/VaultGrid.h"
#include "vault-window/VaultToolbar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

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

    // A search typed letter by letter, deleted and typed again over a large
    // vault finds its captures with the main thread answering every 100 ms
    // (bounded far above that, for a loaded machine), thumbnails of the
    // changed list included.
    void searchingKeepsTheWindowAnswering() {
        WindowFixture f;
        // A vault of long-lived use: thousands of captures whose recognised
        // text runs to pages.
        f.addRecords(3000, false);
        QString page;
        for (int i = 0; i < 120; ++i) page += QStringLiteral("lorem ipsum dolor sit amet consectetur %1 ").arg(i);
        for (CaptureHistoryRecord &record : f.seed) record.ocrText = *record.ocrText + QLatin1Char(' ') + page;
        f.open();
        CaptureHistoryView &view = f.show(false);
        MainThreadPing ping(100);
        ping.watchStalls();
        view.resize(1120, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QLineEdit *search = view.findChild<VaultSidebar *>()->searchField();
        // Typed at once, while the window still makes its texts ready.
        for (const QString &query :
             {QStringLiteral("capture 12"), QStringLiteral("words of"), QStringLiteral("consectetur 7")}) {
            search->setFocus();
            search->clear();
            QTest::keyClicks(search, query, Qt::NoModifier, 20);
            const auto found = [&] {
                const auto records = view.filteredRecords();
                if (records.empty() || view.searchText() != query) return false;
                return std::all_of(records.begin(), records.end(), [&](const CaptureHistoryRecord &r) {
                    return r.title.contains(query, Qt::CaseInsensitive) ||
                           r.ocrText.value_or(QString()).contains(query, Qt::CaseInsensitive);
                });
            };
            QTRY_VERIFY_WITH_TIMEOUT(found(), 20000);
            for (int i = 0; i < 3; ++i) QTest::keyClick(search, Qt::Key_Backspace, Qt::NoModifier, 20);
        }
        QVERIFY(ping.settle());
        qInfo().noquote() << "longest main-thread lateness while searching:" << ping.longestLatenessMs() << "ms";
        QVERIFY2(ping.longestLatenessMs() < 1000, qPrintable(ping.stalls()));
    }

    // The identity block's statistics line is on screen, whole, at every
    // window size, and follows captures added and deleted.
    void headerShowsTheStatisticsLine_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("records");
        QTest::newRow("1120x700") << QSize(1120, 700) << 6;
        QTest::newRow("1800x1000") << QSize(1800, 1000) << 6;
        QTest::newRow("empty-vault") << QSize(1120, 700) << 0;
    }
    void headerShowsTheStatisticsLine() {
        QFETCH(QSize, size);
        QFETCH(int, records);
        WindowFixture f;
        f.addRecords(records);
        CaptureHistoryManager &history = f.open();
        CaptureHistoryView &view = f.show(false);
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QLabel *stats = view.toolbar()->statsLabel();
        const auto wholeOnScreen = [&] {
            const int needed = stats->fontMetrics().horizontalAdvance(stats->text()) + stats->contentsMargins().left();
            return stats->isVisible() && !stats->text().isEmpty() && stats->width() >= needed;
        };
        if (records > 0) QTRY_VERIFY(stats->text().contains(QStringLiteral(" • ")));
        QCOMPARE(stats->text().section(QStringLiteral(" • "), 0, 0), QStringLiteral("%1 items").arg(records));
        QTRY_VERIFY2(wholeOnScreen(),
                     qPrintable(QStringLiteral("%1 px for \"%2\"").arg(stats->width()).arg(stats->text())));
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        view.toolbar()->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/vault-header-%1.png")
                                        .arg(QString::fromLatin1(QTest::currentDataTag())));

        auto added = VaultFixture::stillAt(f.files + "/added.png", f.clock.addSecs(60));
        history.insert(added);
        QTRY_VERIFY(stats->text().startsWith(QStringLiteral("%1 item").arg(records + 1)));
        QVERIFY(history.deleteRecord(*history.record(added.id)));
        QTRY_VERIFY(stats->text().startsWith(QStringLiteral("%1 items").arg(records)));
        QVERIFY(wholeOnScreen());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultFirstScreenX11)
#include "tst_vault_first_screen_x11.moc"
