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
        // A deadline far away: the refusal comes from the missing socket,
        // not from waiting it out, however busy the machine is.
        const int deadlineMs = 60000;
        const auto result =
            PulseSourceProbe::openDefaultSource("unix:" + QFile::encodeName(dir.filePath("none")), deadlineMs);
        QVERIFY(!result.granted);
        QVERIFY2(result.cause.startsWith("no sound server (pulse:"), qPrintable(result.cause));
        QVERIFY(timer.elapsed() < deadlineMs / 2);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPulseSourceProbe)
#include "tst_pulsesourceprobe.moc"
