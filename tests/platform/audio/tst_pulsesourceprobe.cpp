#include "platform/audio/PulseSourceProbe.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

// Runs against the test session's sound server, whose default source is a sine.
class TestPulseSourceProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sessionSourceOpens() {
        const auto result = PulseSourceProbe::openDefaultSource();
        QVERIFY2(result.granted, qPrintable(result.cause));
        QVERIFY(result.cause.isEmpty());
    }

    void missingServerIsRefusedQuicklyWithCause() {
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        const auto result = PulseSourceProbe::openDefaultSource("unix:" + QFile::encodeName(dir.filePath("none")));
        QVERIFY(!result.granted);
        QVERIFY2(result.cause.startsWith("no sound server (pulse:"), qPrintable(result.cause));
        QVERIFY(timer.elapsed() < 1500);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPulseSourceProbe)
#include "tst_pulsesourceprobe.moc"
