#include "platform/media/Mp4Writer.h"
#include "platform/media/VideoFrameConverter.h"
#include "recording/engine/RecordingEngine.h"
#include "recording/engine/RecordingRecovery.h"
#include "testing/LogCapture.h"
#include "testing/MediaProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Takes cut short by the end of the application.
class TestRecordingRecovery : public QObject {
    Q_OBJECT

    // Two seconds written and then abandoned, as a crash leaves them.
    static void abandonedTake(const QString &output) {
        Mp4WriterSettings settings;
        settings.path = RecordingEngine::fragmentPath(output);
        settings.size = QSize(320, 240);
        settings.fps = 30;
        MediaWriteError error;
        auto writer = Mp4Writer::open(settings, &error);
        QVERIFY(writer);
        VideoFrameConverter converter(settings.size);
        QImage picture(settings.size, QImage::Format_RGB32);
        std::vector<float> silence(1600 * 2, 0.0f);
        for (int i = 0; i < 60; ++i) {
            picture.fill(qRgb(i * 4, 100, 200));
            QVERIFY(writer->appendVideo(converter.convert(picture), i));
            QVERIFY(writer->appendAudio(silence.data(), 1600, int64_t(i) * 1600));
        }
    }

private Q_SLOTS:
    void leftoversBecomeRecordings() {
        LogCapture log;
        QTemporaryDir dir;
        abandonedTake(dir.filePath("snip-1.mp4"));
        abandonedTake(dir.filePath("snip-2.mp4"));
        QFile taken(dir.filePath("snip-2.mp4"));  // the name is in use
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QFile junk(dir.filePath(".snip-3.mp4.recording"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a recording");
        junk.close();

        const QStringList recovered = RecordingRecovery::finishLeftovers(dir.path());
        QCOMPARE(recovered, QStringList({dir.filePath("snip-1.mp4"), dir.filePath("snip-2 (recovered).mp4")}));
        for (const QString &file : recovered) {
            const QJsonObject probed = MediaProbe::probe(file);
            QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
            QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
            // Everything up to the last complete fragment (one a second).
            QVERIFY(MediaProbe::grayFrames(file, 320, 240).size() >= 30);
        }
        QVERIFY(QDir(dir.path()).entryList({".*.recording"}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(log.contains("unfinished take recovered — "));
        QVERIFY(log.contains("unfinished take discarded — "));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestRecordingRecovery)
#include "tst_recording_recovery.moc"
