#include "recording/session/RecorderState.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/TakeUnderway.h"
#include "testing/EventLoopMarker.h"

#include <QSignalSpy>
#include <QTest>

// Overlays whose countdown the test starts and ends by hand.
class UnderwayCountdownOverlays : public RecordingOverlays {
public:
    void runCountdown(int, std::function<void()>) override {}
    void showRecordingBar() override {}
    void hideRecordingBar() override {}
    void startClickMonitoring() override {}
    void stopClickMonitoring() override {}
    void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &) override {}
    void hideWebcamBubble() override {}
    bool isCountingDown() const override { return counting; }
    void onCountingDownChanged(std::function<void()> changed) override { this->changed = std::move(changed); }

    void setCounting(bool value) {
        counting = value;
        if (changed) changed();
    }
    bool counting = false;
    std::function<void()> changed;
};

class TestTakeUnderway : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A take's road as the recorder walks it: countdown, start request,
    // engine answer, take, stop. Under way from the countdown's first
    // second; never let go in the gaps between one flag and the next (held
    // notices would reach the screen over the first frames); let go once
    // the take has ended.
    void coversTheCountdownAndTheTakeWithoutGaps() {
        RecorderState recorder;
        UnderwayCountdownOverlays overlays;
        TakeUnderway underway(recorder, overlays);
        QSignalSpy changes(&underway, &TakeUnderway::underwayChanged);
        QVERIFY(!underway.isUnderway());

        overlays.setCounting(true);
        QVERIFY(underway.isUnderway());  // at once, before any notice can slip out
        QCOMPARE(changes.size(), 1);

        // The completion asks for the start, then the countdown ends.
        recorder.setStartingRecording(true);
        overlays.setCounting(false);
        // The engine's answer: starting cleared, then recording set, in one turn.
        recorder.setStartingRecording(false);
        recorder.setRecording(true);
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(underway.isUnderway());
        QCOMPARE(changes.size(), 1);

        recorder.setRecording(false);
        QVERIFY(underway.isUnderway());  // not before the event loop has settled
        QTRY_VERIFY(!underway.isUnderway());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.last().first().toBool(), false);
    }

    void endsWhenTheCountdownIsCancelledOrTheStartFails_data() {
        QTest::addColumn<bool>("countdown");
        QTest::newRow("countdown cancelled") << true;
        QTest::newRow("start failed") << false;
    }
    void endsWhenTheCountdownIsCancelledOrTheStartFails() {
        QFETCH(bool, countdown);
        RecorderState recorder;
        UnderwayCountdownOverlays overlays;
        TakeUnderway underway(recorder, overlays);
        QSignalSpy changes(&underway, &TakeUnderway::underwayChanged);
        if (countdown) {
            overlays.setCounting(true);
            overlays.setCounting(false);
        } else {
            recorder.setStartingRecording(true);
            recorder.setStartingRecording(false);
        }
        QTRY_COMPARE(changes.size(), 2);
        QVERIFY(!underway.isUnderway());
    }
};

QTEST_MAIN(TestTakeUnderway)
#include "tst_take_underway.moc"
