#include "recording/engine/SampleTimeline.h"

#include <QTest>

// The take's timeline with hand-made times: seconds on an arbitrary clock.
class TestSampleTimeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void framesFollowTheClockMinusPauses() {
        SampleTimeline timeline(30);
        QVERIFY(!timeline.position(100.0));
        QVERIFY(!timeline.audioOffset(100.0));
        const auto first = timeline.placeVideo(100.0);
        QVERIFY(first.keep && first.first);
        QCOMPARE(first.frameIndex, 0);
        QCOMPARE(timeline.placeVideo(101.0).frameIndex, 30);

        // A 5 s pause: nothing of it is in the file.
        QVERIFY(timeline.pause(102.0));
        QVERIFY(!timeline.placeVideo(103.0).keep);
        QVERIFY(!timeline.audioOffset(103.0));
        QCOMPARE(*timeline.audioOffset(101.5), 1.5);
        QCOMPARE(*timeline.position(106.0), 2.0);
        QVERIFY(timeline.resume(107.0));
        QCOMPARE(timeline.pausedTotal(), 5.0);

        // A frame at T after pauses P lands at T - P.
        const auto after = timeline.placeVideo(108.0);
        QVERIFY(after.keep && !after.first);
        QCOMPARE(after.frameIndex, 90);
        QCOMPARE(*timeline.audioOffset(108.5), 3.5);
        QCOMPARE(*timeline.position(109.0), 4.0);
        QCOMPARE(timeline.videoEnd(), 91.0 / 30);
    }

    // A frame is placed by when it was grabbed, not when it reaches the
    // timeline: one grabbed before the pause keeps its slot, one grabbed
    // during the pause is dropped even after the resume.
    void lateFramesArePlacedByTheirGrabTime() {
        SampleTimeline timeline(30);
        timeline.placeVideo(0.0);
        QCOMPARE(timeline.placeVideo(1.0).frameIndex, 30);
        QVERIFY(timeline.pause(2.0));
        QCOMPARE(timeline.placeVideo(1.9).frameIndex, 57);
        QVERIFY(!timeline.placeVideo(2.1).keep);
        QVERIFY(timeline.resume(3.0));
        QVERIFY(!timeline.placeVideo(2.99).keep);
        QCOMPARE(timeline.placeVideo(3.1).frameIndex, 63);
    }

    // The first frame after a resume whose slot is not later than the last
    // written one is dropped; the next later one is kept.
    void framesNeverGoBackwards() {
        SampleTimeline timeline(30);
        timeline.placeVideo(0.0);
        QCOMPARE(timeline.placeVideo(1.0).frameIndex, 30);
        timeline.pause(1.01);
        timeline.resume(1.51);
        QVERIFY(!timeline.placeVideo(1.515).keep);  // 1.005 s on the file: slot 30 again
        QCOMPARE(timeline.placeVideo(1.56).frameIndex, 32);
        // Grabs closer together than a frame share a slot; only the first counts.
        SampleTimeline jittery(30);
        jittery.placeVideo(0.0);
        QCOMPARE(jittery.placeVideo(0.040).frameIndex, 1);
        QVERIFY(!jittery.placeVideo(0.045).keep);
        QCOMPARE(jittery.placeVideo(0.070).frameIndex, 2);
        // A grab 0.6 frame late keeps its slot, so the punctual next one has its own.
        QCOMPARE(jittery.placeVideo(3.6 / 30).frameIndex, 3);
        QCOMPARE(jittery.placeVideo(4.0 / 30).frameIndex, 4);
        // Later than three quarters of a frame: it is the next frame's.
        QCOMPARE(jittery.placeVideo(5.8 / 30 + 1.0 / 30).frameIndex, 7);
    }

    // Sound handed over late keeps the place it was captured at.
    void soundIsPlacedByItsCaptureTime() {
        SampleTimeline timeline(30);
        timeline.placeVideo(10.0);
        timeline.pause(12.0);
        timeline.resume(13.0);
        timeline.pause(15.0);
        timeline.resume(17.0);
        QCOMPARE(*timeline.audioOffset(11.5), 1.5);  // before both pauses
        QVERIFY(!timeline.audioOffset(12.5));        // during the first
        QCOMPARE(*timeline.audioOffset(14.0), 3.0);  // between them
        QVERIFY(!timeline.audioOffset(16.0));        // during the second
        QCOMPARE(*timeline.audioOffset(18.0), 5.0);  // after both
        // During a pause, sound captured before it still arrives and counts.
        timeline.pause(19.0);
        QCOMPARE(*timeline.audioOffset(18.5), 5.5);
        QVERIFY(!timeline.audioOffset(19.5));
    }

    void pauseBeforeTheFirstFrameDoesNotShiftTheFile() {
        SampleTimeline timeline(60);
        timeline.pause(10.0);
        QVERIFY(!timeline.placeVideo(10.5).keep);
        timeline.resume(12.0);
        QVERIFY(timeline.placeVideo(12.25).first);
        QCOMPARE(timeline.pausedTotal(), 0.0);
        QCOMPARE(timeline.placeVideo(13.25).frameIndex, 60);
    }

    void pauseTwiceKeepsTheFirstStart() {
        SampleTimeline timeline(30);
        timeline.placeVideo(0.0);
        QVERIFY(timeline.pause(1.0));
        QVERIFY(!timeline.pause(2.0));
        QVERIFY(timeline.resume(4.0));
        QCOMPARE(timeline.pausedTotal(), 3.0);
        QVERIFY(!timeline.resume(5.0));
        QCOMPARE(timeline.pausedTotal(), 3.0);
    }

    void soundJustBeforeTheFirstFrameIsNegative() {
        SampleTimeline timeline(30);
        timeline.placeVideo(50.0);
        QVERIFY(std::abs(*timeline.audioOffset(49.99) + 0.01) < 1e-9);
        QVERIFY(!timeline.placeVideo(std::nan("")).keep);
    }

    // A chunk is cut at the first frame, not lost; pauses still drop it.
    void chunksAreCutAtTheFirstFrame() {
        SampleTimeline timeline(30);
        QVERIFY(!timeline.placeAudio(49.0, 100, 100));  // no frame yet
        timeline.placeVideo(50.0);
        auto span = timeline.placeAudio(49.5, 100, 100);  // 49.5 .. 50.5
        QVERIFY(span);
        QCOMPARE(span->skipFrames, 50);
        QCOMPARE(span->offset, 0.0);
        QVERIFY(!timeline.placeAudio(49.0, 100, 100));  // ends at the first frame
        span = timeline.placeAudio(51.25, 10, 100);
        QCOMPARE(span->skipFrames, 0);
        QCOMPARE(span->offset, 1.25);
        timeline.pause(52.0);
        QVERIFY(!timeline.placeAudio(52.5, 10, 100));
        timeline.resume(53.0);
        QCOMPARE(timeline.placeAudio(53.5, 10, 100)->offset, 2.5);
        QVERIFY(!timeline.placeAudio(50.5, 0, 100));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestSampleTimeline)
#include "tst_sample_timeline.moc"
