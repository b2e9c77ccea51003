#include "platform/audio/PulseAudioCapture.h"

#include <QTest>

#include <pulse/def.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Received {
    std::mutex mutex;
    int chunks = 0;
    int64_t frames = 0;
    double sumSquares = 0;
    double firstStamp = 0, lastStamp = 0, lastArrival = 0, lastEnd = 0;
    bool formatOk = true;
    double worstStray = 0;  // how far a stamp strays from the first one plus the sound before it

    AudioCaptureBackend::ChunkHandler handler() {
        return [this](const AudioChunk &chunk) {
            std::lock_guard lock(mutex);
            formatOk = formatOk && chunk.sampleRate == 48000 && chunk.channels == 2;
            if (!chunks) firstStamp = chunk.captureTime;
            worstStray = std::max(worstStray, std::abs(chunk.captureTime - (firstStamp + double(frames) / 48000)));
            lastStamp = chunk.captureTime;
            lastEnd = chunk.captureTime + double(chunk.frames) / 48000;
            lastArrival = monotonicSeconds();
            for (int i = 0; i < chunk.frames * chunk.channels; ++i)
                sumSquares += double(chunk.samples[i]) * chunk.samples[i];
            frames += chunk.frames;
            ++chunks;
        };
    }
    int64_t frameCount() {
        std::lock_guard lock(mutex);
        return frames;
    }
};

}  // namespace

// Against the test session's sound server: "qsine" plays a 440 Hz sine at
// half scale, the null sink "qtest" is the default output.
class TestPulseAudioCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void microphoneDeliversStampedFloatStereo() {
        PulseAudioCapture capture;
        Received received;
        AudioCaptureError error;
        const double opened = monotonicSeconds();
        auto stream = capture.open("qsine", received.handler(), {}, &error);
        QVERIFY2(stream, qPrintable(error.cause));
        QTRY_VERIFY_WITH_TIMEOUT(received.frameCount() >= 4 * 48000, 10000);
        stream.reset();
        std::lock_guard lock(received.mutex);
        QVERIFY(received.formatOk);
        // Stamps are capture times, continuous with the sound between them.
        // (This sine source renders two seconds ahead in one go and hands
        // them over at once; the stamps say so.)
        QVERIFY2(received.worstStray < 0.02, qPrintable(QString::number(received.worstStray)));
        QVERIFY(received.firstStamp > opened - 2.5);
        QVERIFY(received.lastStamp < received.lastArrival);
        const double rms = std::sqrt(received.sumSquares / double(received.frames * 2));
        QVERIFY2(std::abs(rms - 0.3536) < 0.02, qPrintable(QString::number(rms)));
        // Real time: as many frames as seconds passed, give or take a fragment.
        const double span = received.lastEnd - received.firstStamp;
        QVERIFY(std::abs(double(received.frames) / 48000 - span) < 0.1);
    }

    void systemAudioIsTheDefaultOutputsMonitor() {
        PulseAudioCapture capture;
        Received received;
        AudioCaptureError error;
        auto stream = capture.open(AudioCaptureBackend::systemAudioSource(), received.handler(), {}, &error);
        QVERIFY2(stream, qPrintable(error.cause));
        QTRY_VERIFY_WITH_TIMEOUT(received.frameCount() >= 4800, 5000);
    }

    void missingSourcesAndServersSayWhy() {
        PulseAudioCapture capture;
        AudioCaptureError error;
        QVERIFY(!capture.open(
            "no-such-source", [](const AudioChunk &) {}, {}, &error));
        QCOMPARE(error.domain, "pulse");
        QCOMPARE(error.code, int(PA_ERR_NOENTITY));
        QVERIFY(!error.cause.isEmpty());

        PulseAudioCapture nowhere("unix:/nonexistent/pulse/native", 1000);
        error = {};
        const auto started = std::chrono::steady_clock::now();
        QVERIFY(!nowhere.open(
            "qsine", [](const AudioChunk &) {}, {}, &error));
        QVERIFY(error.code != 0);
        QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(2));
        // The first backend still works after the failures.
        Received received;
        auto stream = capture.open("qsine", received.handler(), {}, &error);
        QVERIFY(stream);
        QTRY_VERIFY_WITH_TIMEOUT(received.frameCount() > 0, 5000);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPulseAudioCapture)
#include "tst_pulseaudiocapture.moc"
