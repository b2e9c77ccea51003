#include "recording/engine/AudioMix.h"
#include "recording/engine/AudioMixer.h"

#include <QTest>

#include <cmath>
#include <mutex>

namespace {

using Source = AudioMix::Source;
constexpr int kRate = AudioMix::kRate;

std::vector<float> constant(int64_t frames, float value) {
    return std::vector<float>(size_t(frames) * 2, value);
}

// Left-channel value of frame `frame` in an output that starts at `start`.
float at(const std::vector<float> &samples, int64_t start, int64_t frame) {
    return samples[size_t(frame - start) * 2];
}

AudioFormat canonical() {
    return AudioFormat::floatInterleaved(kRate, 2);
}

void submit(AudioMixer &mixer, Source source, const std::vector<float> &samples, double offset) {
    const auto *plane = reinterpret_cast<const uint8_t *>(samples.data());
    mixer.submit(source, canonical(), &plane, int(samples.size() / 2), offset);
}

// Collects a mixer's output, checking that it is contiguous.
struct Collected {
    std::mutex mutex;
    std::vector<float> samples;
    int64_t start = -1;
    int64_t next = -1;
    int outputs = 0;
    bool contiguous = true;
    std::thread::id thread;

    AudioMixer::OutputHandler handler() {
        return [this](AudioMixer::Output &&output) {
            std::lock_guard lock(mutex);
            if (start < 0) start = output.startFrame;
            if (next >= 0 && output.startFrame != next) contiguous = false;
            next = output.startFrame + output.frames();
            samples.insert(samples.end(), output.samples.begin(), output.samples.end());
            ++outputs;
            thread = std::this_thread::get_id();
        };
    }
    int64_t frames() {
        std::lock_guard lock(mutex);
        return int64_t(samples.size() / 2);
    }
};

}  // namespace

class TestAudioMixer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placesAddsAndClamps() {
        AudioMix mix;
        // The first buffer of a source goes at its stamp; the next ones follow
        // end to end even when their stamps jitter a little.
        const auto a = constant(480, 0.25f);
        QCOMPARE(mix.add(Source::system, a.data(), 480, kRate), AudioMix::Placement::placed);
        QCOMPARE(*mix.nextFrame(Source::system), kRate + 480);
        QCOMPARE(mix.add(Source::system, a.data(), 480, kRate + 480 + 700), AudioMix::Placement::placed);
        QCOMPARE(*mix.nextFrame(Source::system), kRate + 960);
        QCOMPARE(mix.latestFrame(), kRate + 960);

        // Two full-scale sources over each other are clamped.
        const auto loud = constant(480, 0.9f);
        mix.add(Source::mic, loud.data(), 480, kRate + 480);
        mix.add(Source::mic, loud.data(), 480, kRate + 960);
        const std::vector<float> out = mix.take(kRate + 1440);
        QCOMPARE(out.size(), size_t(kRate + 1440) * 2);
        QCOMPARE(at(out, 0, 0), 0.0f);
        QCOMPARE(at(out, 0, kRate - 1), 0.0f);
        QCOMPARE(at(out, 0, kRate), 0.25f);
        QCOMPARE(at(out, 0, kRate + 600), 1.0f);
        QCOMPARE(at(out, 0, kRate + 1000), 0.9f);
        QCOMPARE(mix.mixStart(), kRate + 1440);
        QVERIFY(mix.take(kRate + 1440).empty());
    }

    // A source that stalls comes back at its stamp: the gap is silence and
    // nothing after it is late.
    void stallIsSilenceNotDelay() {
        AudioMix mix;
        const auto buffer = constant(480, 0.5f);
        for (int i = 0; i < 100; ++i) mix.add(Source::mic, buffer.data(), 480, i * 480);  // 1 s
        mix.take(kRate - 5760);
        // The clock keeps going while the source says nothing for 2 s.
        mix.take(3 * kRate - 5760);
        QCOMPARE(mix.add(Source::mic, buffer.data(), 480, 3 * kRate), AudioMix::Placement::reanchored);
        QCOMPARE(*mix.nextFrame(Source::mic), 3 * kRate + 480);
        QCOMPARE(mix.add(Source::mic, buffer.data(), 480, 3 * kRate + 480), AudioMix::Placement::placed);
        const std::vector<float> out = mix.take(3 * kRate + 960);
        const int64_t start = 3 * kRate - 5760;
        QCOMPARE(at(out, start, 3 * kRate - 1), 0.0f);
        QCOMPARE(at(out, start, 3 * kRate), 0.5f);
    }

    void farFutureSoundIsDropped() {
        AudioMix mix;
        const auto buffer = constant(480, 0.5f);
        mix.add(Source::system, buffer.data(), 480, 0);
        QCOMPARE(mix.add(Source::mic, buffer.data(), 480, 3600LL * kRate), AudioMix::Placement::dropped);
        QCOMPARE(mix.latestFrame(), 480);
        QVERIFY(!mix.nextFrame(Source::mic));
        // Ahead of the newest sound but not of the clock: kept.
        QCOMPARE(mix.add(Source::mic, buffer.data(), 480, 10 * kRate, 9 * kRate), AudioMix::Placement::placed);
    }

    // A device clock 100 ppm off the system clock: over ten minutes the
    // sound never strays more than the re-anchor limit from its stamps.
    void clockDriftStaysBounded_data() {
        QTest::addColumn<double>("ppm");
        QTest::newRow("fast") << 100.0;
        QTest::newRow("slow") << -100.0;
    }
    void clockDriftStaysBounded() {
        QFETCH(double, ppm);
        AudioMix mix;
        const auto buffer = constant(480, 0.1f);
        const double secondsPerBuffer = 480.0 / (kRate * (1 + ppm * 1e-6));
        int reanchors = 0;
        int64_t worst = 0;
        for (int i = 0; i < 60'000; ++i) {  // 10 min of 10 ms buffers
            const auto stamp = int64_t(std::llround(i * secondsPerBuffer * kRate));
            if (mix.add(Source::mic, buffer.data(), 480, stamp) == AudioMix::Placement::reanchored) ++reanchors;
            worst = std::max(worst, std::abs(*mix.nextFrame(Source::mic) - 480 - stamp));
            if (i % 16 == 0) mix.take(mix.latestFrame() - 5760);
        }
        QVERIFY2(worst <= AudioMix::Limits{}.reanchorFrames + 480, qPrintable(QString::number(worst)));
        QVERIFY(reanchors >= 1 && reanchors <= 2);
    }

    // One that fell behind what was already handed out starts again at its
    // stamp instead of being cut for the rest of the take.
    void sourceBehindTheMixIsReanchored() {
        AudioMix mix;
        const auto buffer = constant(480, 0.5f);
        mix.add(Source::mic, buffer.data(), 480, 0);
        mix.take(2000);
        QCOMPARE(mix.add(Source::mic, buffer.data(), 480, 2000), AudioMix::Placement::reanchored);
        QCOMPARE(*mix.nextFrame(Source::mic), 2480);
    }

    // Twenty seconds of a steady system source (10 ms buffers, 0.5) beside
    // a microphone (0.125) that delivers in one of the ways real sources
    // do; flushed every 40 ms along the timeline's clock. Neither source
    // may silence the other, and the wait stays within the stall allowance
    // (the first-sound allowance while a source has not been heard).
    void everySourceStaysContinuous_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("two-second blocks, stamped when captured") << "late blocks";
        QTest::newRow("two-second blocks, rendered ahead") << "ahead blocks";
        QTest::newRow("stalls from 5 s to 12 s") << "stall";
        QTest::newRow("never delivers") << "silent";
        QTest::newRow("first sound held 4.5 s, then steady") << "held start";
    }
    void everySourceStaysContinuous() {
        QFETCH(QString, pattern);
        Collected collected;
        double now = 0;
        AudioMixer mixer(collected.handler(), [&now]() -> std::optional<double> { return now; });
        mixer.expect(Source::system);
        mixer.expect(Source::mic);
        const auto steady = constant(480, 0.5f);
        const auto block = constant(2 * kRate, 0.125f);
        const auto piece = constant(480, 0.125f);
        for (int step = 1; step <= 2000; ++step) {
            now = step * 0.01;
            submit(mixer, Source::system, steady, now - 0.01);
            const bool blockDue = step % 200 == 0;
            if (pattern == "late blocks" && blockDue) submit(mixer, Source::mic, block, now - 2.0);
            if (pattern == "ahead blocks" && (blockDue || step == 1)) submit(mixer, Source::mic, block, now);
            if (pattern == "stall" && (now <= 5.0 || now > 12.0)) submit(mixer, Source::mic, piece, now - 0.01);
            if (pattern == "held start" && step == 450) submit(mixer, Source::mic, constant(450 * 480, 0.125f), 0);
            if (pattern == "held start" && step > 450) submit(mixer, Source::mic, piece, now - 0.01);
            if (step % 4 == 0) mixer.flush(false);
        }
        // A source never heard from is waited for as for a first sound.
        const double allowance = pattern == "silent" || pattern == "held start" ? AudioMixer::kFirstSoundAllowance
                                                                                : AudioMixer::kStallAllowance;
        const double lateness = mixer.statistics().maxLatenessSeconds;
        QVERIFY2(lateness <= allowance + 0.05, qPrintable(QString::number(lateness)));
        mixer.flush(true, 20 * kRate);
        QVERIFY(collected.contiguous);
        QCOMPARE(collected.start, 0);
        QCOMPARE(collected.frames(), 20 * kRate);
        // Where the microphone must be heard, and where it must not.
        auto micExpected = [&](double t) -> std::optional<bool> {
            if (pattern.endsWith("blocks") || pattern == "held start") return true;
            if (pattern == "stall") {
                if (std::abs(t - 5.0) < 0.1 || std::abs(t - 12.0) < 0.1) return std::nullopt;
                return t < 5.0 || t > 12.0;
            }
            return false;
        };
        int wrongSystem = 0, wrongMic = 0;
        for (int64_t frame = kRate / 2; frame < 20 * kRate - kRate / 20; frame += 240) {
            const float value = collected.samples[size_t(frame) * 2];
            if (value < 0.5f - 1e-4f) ++wrongSystem;
            const std::optional<bool> mic = micExpected(double(frame) / kRate);
            if (mic && (std::abs(value - (*mic ? 0.625f : 0.5f)) > 1e-4f)) ++wrongMic;
        }
        QCOMPARE(wrongSystem, 0);
        QCOMPARE(wrongMic, 0);
    }

    void converterFollowsFormatChanges() {
        Collected collected;
        AudioMixer mixer(collected.handler());
        // 20 ms of 16-bit mono at 44.1 kHz, then 20 ms of float stereo at 48 kHz.
        std::vector<int16_t> mono(882, 8192);
        const auto *plane = reinterpret_cast<const uint8_t *>(mono.data());
        mixer.submit(Source::mic, {44100, 1, AudioFormat::Sample::s16}, &plane, 882, 0.0);
        const auto stereo = constant(960, 0.25f);
        submit(mixer, Source::mic, stereo, 0.02);
        std::vector<float> left(441, 0.5f), right(441, -0.5f);
        const uint8_t *planes[] = {reinterpret_cast<const uint8_t *>(left.data()),
                                   reinterpret_cast<const uint8_t *>(right.data())};
        mixer.submit(Source::system, {44100, 2, AudioFormat::Sample::f32Planar}, planes, 441, 0.0);
        mixer.flush(true);
        QVERIFY(collected.contiguous);
        QCOMPARE(collected.start, 0);
        const int64_t frames = collected.frames();
        QVERIFY2(std::abs(frames - 1920) <= 40, qPrintable(QString::number(frames)));
        // The mono part shows on both sides; the stereo one follows it.
        QVERIFY(std::abs(collected.samples[400 * 2] - (0.25f + 0.5f)) < 0.02f);
        QVERIFY(std::abs(collected.samples[400 * 2 + 1] - (0.25f - 0.5f)) < 0.02f);
        QVERIFY(std::abs(collected.samples[1500 * 2] - 0.25f) < 0.01f);
        QCOMPARE(mixer.statistics().dropped, 0);
    }

    void badBuffersAreDropped() {
        Collected collected;
        AudioMixer mixer(collected.handler());
        const auto buffer = constant(480, 0.5f);
        submit(mixer, Source::system, buffer, -0.01);
        submit(mixer, Source::system, buffer, std::nan(""));
        const auto *plane = reinterpret_cast<const uint8_t *>(buffer.data());
        mixer.submit(Source::mic, {0, 2, AudioFormat::Sample::f32}, &plane, 480, 0.0);
        mixer.submit(Source::mic, canonical(), &plane, 0, 0.0);
        QCOMPARE(mixer.statistics().dropped, 4);
        mixer.flush(true);
        QCOMPARE(collected.outputs, 0);
    }

    // Output trails the newest sound by 0.12 s; finishing hands out the rest
    // and pads to the end of the picture.
    void flushKeepsTheLatencyAndFinishPads() {
        Collected collected;
        AudioMixer mixer(collected.handler());
        submit(mixer, Source::system, constant(5760, 0.1f), 0.0);
        mixer.flush(false);
        QCOMPARE(collected.outputs, 0);
        submit(mixer, Source::system, constant(1000, 0.1f), 0.12);
        mixer.flush(false);
        QCOMPARE(collected.frames(), 1000);
        bool finished = false;
        mixer.finish(kRate, [&] { finished = true; });
        QTRY_VERIFY(finished);
        QCOMPARE(collected.frames(), kRate);
        QVERIFY(collected.contiguous);
        QCOMPARE(collected.samples[6759 * 2], 0.1f);
        QCOMPARE(collected.samples[6760 * 2], 0.0f);
    }

    void finishWithoutSound_data() {
        QTest::addColumn<bool>("withEnd");
        QTest::newRow("no end") << false;
        QTest::newRow("silence to the end") << true;
    }
    void finishWithoutSound() {
        QFETCH(bool, withEnd);
        Collected collected;
        AudioMixer mixer(collected.handler());
        bool finished = false;
        mixer.finish(withEnd ? std::optional<int64_t>(4800) : std::nullopt, [&] { finished = true; });
        QTRY_VERIFY(finished);
        QCOMPARE(collected.frames(), withEnd ? 4800 : 0);
    }

    // With a clock and no sound at all, the timer still moves the track on
    // with silence, about 40 ms at a time.
    void timerHandsOutSilenceAlongTheClock() {
        Collected collected;
        const auto started = std::chrono::steady_clock::now();
        AudioMixer mixer(collected.handler(), [started]() -> std::optional<double> {
            return AudioMixer::kStallAllowance + 0.5 +
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        });
        mixer.start();
        QTRY_VERIFY(collected.frames() >= kRate / 2);
        QTRY_VERIFY(collected.outputs >= 3);
        QVERIFY(collected.contiguous);
        QVERIFY(collected.thread != std::this_thread::get_id());
        bool finished = false;
        mixer.finish(std::nullopt, [&] { finished = true; });
        QTRY_VERIFY(finished);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestAudioMixer)
#include "tst_audio_mixer.moc"
