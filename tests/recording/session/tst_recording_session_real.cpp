/*
 * Runs a RecorderManager end to end with a real engine and real device lists, while notices,
 * overlays, picker and library are fakes the test can read. Control goes from settings to device
 * refresh, start, stop and the library record; each wait keeps the event loop turning until the
 * recorder gets there. The record, the notices and the probed file are then checked for the same
 * take.
 */
#include "SessionFakes.h"
#include "testing/X11RecordingEngine.h"

#include "recording/session/SystemRecordingDevices.h"
#include "testing/MediaProbe.h"

#include <QTest>

#include <algorithm>

// One real take: the engine records the Xvfb screen and the test sound
// server's sine "microphone", the recorder stops it and hands it to the
// vault with its duration and resolution.
class TestRecordingSessionReal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void takeLandsInTheVault() {
        QTemporaryDir dir;
        SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
        settings.setRecordingPath(dir.path());
        settings.setRecordingCountdown(0);
        settings.setAutoDND(false);
        // Sends the finished take straight to the library; the trim action would hold it for the
        // trim window, and no record would arrive.
        settings.setPostRecordingAction(PostRecordingAction::saveLocally);
        FakeNotifier notifier;
        RecordingTakeEngine engine(X11TestSession::recordingEngine());
        SystemRecordingDevices devices(std::make_unique<X11DesktopWindowList>());
        FakeOverlays overlays;
        FakePicker picker;
        FakeLibrary library;
        RecorderManager recorder({settings, notifier, engine, devices, overlays, picker, library}, {});
        recorder.setRecordingFps(30);
        recorder.refreshDevices();
        // Both selections must be there before the start, and the microphone is set only
        // afterwards, so the refresh can't replace it with its own choice.
        QTRY_VERIFY(recorder.selectedDisplay() && recorder.selectedMicrophone());
        recorder.setSelectedMicrophone(PulseSourceList::Source{"qsine", "Sine"});
        recorder.requestStartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.isRecording(), 10000);
        // Stopping only after two counted seconds is what lets the record's duration be checked as
        // at least 2.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordingTime() >= 2, 10000);
        recorder.stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(library.records.size(), 1, 20000);
        // The start notice is held until the take ends, so it never shows in the picture.
        QTRY_VERIFY(!notifier.notices.isEmpty());
        // Searches all notices, because the start notice is not the last one: "Recording Saved"
        // follows it.
        QVERIFY(std::any_of(notifier.notices.cbegin(), notifier.notices.cend(), [](const auto &notice) {
            return notice.body == QStringLiteral("Screen · 1080p · 30 fps · Mic on");
        }));

        const CaptureHistoryRecord record = library.records.first();
        QVERIFY(record.duration >= 2);
        QCOMPARE(record.resolution, QStringLiteral("1080p"));
        QCOMPARE(record.fps, 30);
        const QJsonObject probed = MediaProbe::probe(record.filePath);
        const QJsonObject video = MediaProbe::stream(probed, "video");
        QCOMPARE(video.value("width").toInt(), 1920);
        QCOMPARE(video.value("height").toInt(), 1080);
        QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
        // The duration is text in the probe's JSON, hence toString() first. The limit of 1.5
        // leaves room below the two seconds the recorder counted.
        const double seconds = probed.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(seconds >= 1.5, qPrintable(QString::number(seconds)));
        QCOMPARE(notifier.notices.last().title, QStringLiteral("Recording Saved"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingSessionReal)
#include "tst_recording_session_real.moc"
#include "platform/x11/X11DesktopWindowList.h"
