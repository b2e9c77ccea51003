#include "recording/engine/RecordingEngine.h"
#include "testing/ProcessMemory.h"
#include "testing/RecordingAreas.h"
#include "testing/X11RecordingEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Memory comes back after takes: what one take needs (encoder, frames, the
// mix, the streams' buffers) is given back when its file is done, so take
// after take the process does not grow. Full-screen 1080p takes: their
// frames are large enough to be held by the allocator's heaps if it let
// them.
class TestRecordingMemory : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    void take(RecordingEngine &engine, int number) {
        const QRect area(0, 0, 1920, 1080);
        RecordingRequest request = areaRequest(area, m_dir.filePath(QStringLiteral("take-%1.mp4").arg(number)), true);
        TakeRun run;
        run.start(engine, request);
        QTRY_COMPARE_WITH_TIMEOUT(run.starts, 1, 10000);
        QVERIFY(!run.startError);
        QElapsedTimer recorded;
        recorded.start();
        while (recorded.elapsed() < 1500) QTest::qWait(10);
        run.stop(engine);
        QTRY_COMPARE_WITH_TIMEOUT(run.stops, 1, 30000);
        QVERIFY(!run.stopError);
        QFile::remove(request.outputFile);
    }

private Q_SLOTS:
    void tenTakesGiveTheirMemoryBack() {
        const QRect area(0, 0, 1920, 1080);
        FlippingWindow window(area);
        RecordingEngine engine(X11TestSession::recordingEngine());
        // Before any take, the process's own memory (not counting the
        // libraries the first take loads, which are shared and stay).
        const double anonymousBefore = double(ProcessMemory::residentAnonymousBytes()) / (1 << 20);
        QVERIFY(anonymousBefore > 0);
        take(engine, 0);
        const double afterFirst = ProcessMemory::residentMiB();
        QVERIFY(afterFirst > 0);
        double highest = afterFirst;
        for (int number = 1; number < 10; ++number) {
            take(engine, number);
            highest = std::max(highest, ProcessMemory::residentMiB());
        }
        const double afterLast = ProcessMemory::residentMiB();
        const double anonymousAfter = double(ProcessMemory::residentAnonymousBytes()) / (1 << 20);
        qInfo(
            "resident after the first take %.1f MiB, after the tenth %.1f MiB (highest between %.1f MiB); "
            "anonymous before the first %.1f MiB, after the tenth %.1f MiB",
            afterFirst, afterLast, highest, anonymousBefore, anonymousAfter);
        if (!ProcessMemory::kFiguresHold) QSKIP("resident figures say nothing under the address sanitizer");
        QVERIFY2(afterLast - afterFirst < 30, qPrintable(QString::number(afterLast - afterFirst)));
        // The process's own pages: ten 1080p takes leave about 6 MiB (the
        // threads' caches and the libraries' tables); freed frames held in
        // the threads' heaps left 20 to 70 MiB.
        QVERIFY2(anonymousAfter - anonymousBefore < 20, qPrintable(QString::number(anonymousAfter - anonymousBefore)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingMemory)
#include "tst_recording_memory.moc"
