#include "platform/audio/CaptureStampSettler.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 480;  // 10 ms chunks

struct Delivered {
    std::vector<double> stamps;
    int64_t frames = 0;
    CaptureStampSettler::Deliver handler() {
        return [this](const AudioChunk &chunk) {
            stamps.push_back(chunk.captureTime);
            frames += chunk.frames;
        };
    }
};

// Feeds `chunks` chunks of 10 ms whose true capture times are 100 + 0.01 i
// (after `first` earlier ones), stamped with that plus `error(i)`: what a
// wrong latency report adds.
void feed(CaptureStampSettler &settler, Delivered &delivered, int chunks, const std::function<double(int)> &error,
          int first = 0) {
    std::vector<float> samples(size_t(kFrames) * 2, 0.25f);
    for (int i = first; i < first + chunks; ++i) {
        AudioChunk chunk{samples.data(), kFrames, kRate, 2, 100.0 + 0.01 * i + error(i)};
        settler.add(chunk, delivered.handler());
    }
}

double worstError(const std::vector<double> &stamps) {
    double worst = 0;
    for (size_t i = 0; i < stamps.size(); ++i)
        worst = std::max(worst, std::abs(stamps[i] - (100.0 + 0.01 * double(i))));
    return worst;
}

}  // namespace

class TestCaptureStampSettler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A report that starts too high and falls over the first second or so
    // (an output's monitor lowering its idle latency): the early sound is
    // stamped from the settled origin, contiguous, not early and torn.
    void earlySoundTakesTheSettledStamps_data() {
        QTest::addColumn<double>("startError");  // seconds the first stamps are early
        QTest::addColumn<int>("settleChunk");    // where the report is right from
        QTest::newRow("steady from the start") << 0.0 << 0;
        QTest::newRow("0.6 s early, right after 1 s") << 0.6 << 100;
        QTest::newRow("0.9 s early and flat, then falling") << 0.9 << 140;
    }
    void earlySoundTakesTheSettledStamps() {
        QFETCH(double, startError);
        QFETCH(int, settleChunk);
        CaptureStampSettler settler;
        Delivered delivered;
        feed(settler, delivered, 400, [&](int i) {
            const double jitter = 0.002 * ((i % 3) - 1);
            if (i >= settleChunk) return jitter;
            // flat for the first 0.4 s, then falling evenly
            const double falling = std::clamp(double(i - 40) / double(std::max(1, settleChunk - 40)), 0.0, 1.0);
            return -startError * (1 - falling) + jitter;
        });
        QCOMPARE(delivered.frames, int64_t(400) * kFrames);
        QVERIFY(settler.isSettled());
        // Within half the allowed spread (the tail of the fall may lie in
        // the agreeing stretch) plus the jitter: well under a frame at 60 fps.
        QVERIFY2(worstError(delivered.stamps) < 0.0125, qPrintable(QString::number(worstError(delivered.stamps))));
    }

    // A report that never settles holds sound no longer than the limit.
    void soundIsHeldAtMostTheLimit() {
        CaptureStampSettler settler({0.3, 0.02, 1.0});
        Delivered delivered;
        const auto drifting = [](int i) { return -0.005 * i; };
        feed(settler, delivered, 99, drifting);
        QCOMPARE(delivered.frames, 0);
        feed(settler, delivered, 1, drifting, 99);
        QCOMPARE(delivered.frames, int64_t(100) * kFrames);
    }

    // A stream that closes or is lost hands out what is held; the next
    // sound settles anew.
    void flushKeepsHeldSoundAndStartsOver() {
        CaptureStampSettler settler;
        Delivered delivered;
        feed(settler, delivered, 10, [](int) { return 0.0; });
        QCOMPARE(delivered.frames, 0);
        settler.flush(delivered.handler());
        QCOMPARE(delivered.frames, int64_t(10) * kFrames);
        QVERIFY(worstError(delivered.stamps) < 0.001);
        QVERIFY(!settler.isSettled());
        feed(
            settler, delivered, 10, [](int) { return 0.0; }, 10);
        QCOMPARE(delivered.frames, int64_t(10) * kFrames);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestCaptureStampSettler)
#include "tst_capture_stamp_settler.moc"
