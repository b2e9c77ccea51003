/*
 * Checks RecordingFormat's bit rate, size rounding and frame rate rules by direct calls, with no
 * engine or file; Qt Test runs each table-driven test once per row of its _data function.
 */
#include "recording/engine/RecordingFormat.h"

#include <QTest>

class TestRecordingFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bitRateFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("bitRate");
        QTest::newRow("720p") << 1280 << qint64(4'000'000);
        // Widths on both sides of a step pin where it falls: 1919 keeps 4,000,000 and 1920 gets
        // 8,000,000, as 3839 and 3840 do for the next.
        QTest::newRow("1919") << 1919 << qint64(4'000'000);
        QTest::newRow("1920") << 1920 << qint64(8'000'000);
        QTest::newRow("3839") << 3839 << qint64(8'000'000);
        QTest::newRow("3840") << 3840 << qint64(15'000'000);
        QTest::newRow("5K") << 5120 << qint64(15'000'000);
    }
    void bitRateFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(qint64, bitRate);
        QCOMPARE(RecordingFormat::videoBitRate(width), bitRate);
    }

    void sizesRoundDownToEven_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("even");
        QTest::newRow("even") << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("odd") << QSize(641, 481) << QSize(640, 480);
        QTest::newRow("smallest") << QSize(3, 2) << QSize(2, 2);
        // Rounding a width of 1 down would give 0, so the result is a default QSize, which is
        // invalid, rather than 0×500.
        QTest::newRow("too thin") << QSize(1, 500) << QSize();
        QTest::newRow("negative") << QSize(-4, 10) << QSize();
    }
    void sizesRoundDownToEven() {
        QFETCH(QSize, size);
        QFETCH(QSize, even);
        QCOMPARE(RecordingFormat::evenSize(size), even);
    }

    void frameRatesTheTimeBaseHolds() {
        QVERIFY(RecordingFormat::isValidFps(30));
        QVERIFY(RecordingFormat::isValidFps(60));
        QVERIFY(!RecordingFormat::isValidFps(0));
        QVERIFY(!RecordingFormat::isValidFps(-30));
        // A positive rate can be refused too: the upper limit lies somewhere between 60 and 1000.
        QVERIFY(!RecordingFormat::isValidFps(1000));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestRecordingFormat)
#include "tst_recording_format.moc"
