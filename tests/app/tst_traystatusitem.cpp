#include "app/RecorderState.h"
#include "app/TrayStatusItem.h"

#include <QTest>

#include <limits>

class TestTrayStatusItem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tooltipShowsTheRecordingClock_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("start") << 0.0 << QStringLiteral("Quibra recording 00:00");
        QTest::newRow("minutes") << 75.9 << QStringLiteral("Quibra recording 01:15");
        // Clock values no recording can have must still give a clock, not a
        // garbage or negative one.
        QTest::newRow("negative") << -5.0 << QStringLiteral("Quibra recording 00:00");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("Quibra recording 00:00");
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << QStringLiteral("Quibra recording 00:00");
        QTest::newRow("inf") << std::numeric_limits<double>::infinity()
                             << QStringLiteral("Quibra recording 35791394:07");
        QTest::newRow("huge") << 1e300 << QStringLiteral("Quibra recording 35791394:07");
    }
    void tooltipShowsTheRecordingClock() {
        QFETCH(double, seconds);
        QFETCH(QString, tooltip);
        RecorderState recorder;
        TrayStatusItem item(recorder);
        item.createStatusItem();
        QVERIFY(item.tray());
        QCOMPARE(item.tray()->toolTip(), QStringLiteral("Quibra"));
        recorder.setRecording(true);
        recorder.setRecordingTime(seconds);
        item.updateStatusIcon();
        QCOMPARE(item.tray()->toolTip(), tooltip);
        recorder.setPaused(true);
        item.updateStatusIcon();
        QVERIFY(item.tray()->toolTip().startsWith(QStringLiteral("Quibra recording paused ")));
    }
};

QTEST_MAIN(TestTrayStatusItem)
#include "tst_traystatusitem.moc"
