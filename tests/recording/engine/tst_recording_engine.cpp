#include "EngineFakes.h"
#include "core/ScreenSharingNotice.h"
#include "recording/engine/RecordingEngine.h"
#include "recording/engine/RecordingTake.h"
#include "testing/EventLoopMarker.h"
#include "testing/FillingSink.h"
#include "testing/LogCapture.h"
#include "testing/MediaProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Outcomes of one engine's calls, as they reach the main thread.
struct Calls {
    int starts = 0;
    std::optional<EngineError> startError;
    RecordingStartReport report;
    int stops = 0;
    std::optional<EngineError> stopError;
    std::vector<EngineError> runtimeFailures;

    RecordingEngine::StartCompletion start() {
        return [this](const std::optional<EngineError> &error, const RecordingStartReport &r) {
            ++starts;
            startError = error;
            report = r;
        };
    }
    RecordingEngine::StopCompletion stop() {
        return [this](const std::optional<EngineError> &error) {
            ++stops;
            stopError = error;
        };
    }
    RecordingEngine::RuntimeFailure failure() {
        return [this](const EngineError &error) { runtimeFailures.push_back(error); };
    }
};

double formatDuration(const QJsonObject &probed) {
    return probed.value("format").toObject().value("duration").toString().toDouble();
}

// Waits on the main loop, so completions arrive meanwhile.
void waitMs(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QTest::qWait(10);
}

}  // namespace

class TestRecordingEngine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::shared_ptr<ToneBackend> tones() {
        auto backend = std::make_shared<ToneBackend>();
        backend->toneFor = [](const QString &source) {
            ToneBackend::Tone tone;
            tone.hz = source == AudioCaptureBackend::systemAudioSource() ? 1000 : 440;
            tone.amplitude = 0.3f;
            return tone;
        };
        return backend;
    }

    RecordingEngine::Dependencies fakes(ClockGrabber::Knobs knobs = {}, std::shared_ptr<ToneBackend> audio = {}) {
        RecordingEngine::Dependencies dependencies;
        dependencies.grabber = ClockGrabber::factory(knobs);
        dependencies.audio = audio ? audio : tones();
        return dependencies;
    }

    RecordingRequest request(const QString &name, bool mic = true, bool system = true) {
        RecordingRequest r;
        r.target = CaptureTarget::ofArea(QRect(0, 0, 320, 240));
        r.microphone = mic ? QStringLiteral("fake-mic") : QString();
        r.captureSystemAudio = system;
        r.outputFile = m_dir.filePath(name);
        r.width = 320;
        r.height = 240;
        r.fps = 30;
        return r;
    }

    static void start(RecordingEngine &engine, const RecordingRequest &r, Calls &calls) {
        engine.startCapture(r, calls.start(), calls.failure());
        QTRY_COMPARE_WITH_TIMEOUT(calls.starts, 1, 10000);
    }
    static void stop(RecordingEngine &engine, Calls &calls) {
        engine.stopCapture(calls.stop());
        QTRY_COMPARE_WITH_TIMEOUT(calls.stops, 1, 20000);
    }

private Q_SLOTS:
    // The output's monitor opened ahead of a take stays open until the
    // take's own streams are, then closes; priming twice opens it once.
    void aPrimedMonitorGivesWayToTheTakesStreams() {
        auto audio = tones();
        std::vector<QString> sources;
        audio->toneFor = [&sources](const QString &source) {
            sources.push_back(source);
            return ToneBackend::Tone{};
        };
        RecordingEngine engine(fakes({}, audio));
        engine.primeSystemAudio();
        engine.primeSystemAudio();
        QTRY_COMPARE(audio->live.load(), 1);
        QCOMPARE(sources, std::vector<QString>{AudioCaptureBackend::systemAudioSource()});
        Calls calls;
        start(engine, request("primed.mp4"), calls);
        QVERIFY(!calls.startError);
        QCOMPARE(audio->opened.load(), 3);
        QCOMPARE(audio->live.load(), 2);
        stop(engine, calls);
        QVERIFY(!calls.stopError);
        QCOMPARE(audio->live.load(), 0);
    }

    // The stream opened while the countdown ran is the take's when it shows
    // the take's target (the same, or another area of a cast's monitor);
    // otherwise the take opens its own. A desktop that refused during the
    // countdown is not asked again: its answer ends the start.
    void aPrimedScreenServesTheTake_data() {
        QTest::addColumn<QRect>("primed");
        QTest::addColumn<bool>("primedCursor");
        QTest::addColumn<bool>("retargets");
        QTest::addColumn<bool>("refuses");
        QTest::addColumn<int>("opens");
        const QRect take(0, 0, 320, 240), other(100, 100, 320, 240);
        QTest::newRow("same target") << take << false << false << false << 1;
        QTest::newRow("another area of the cast") << other << false << true << false << 1;
        QTest::newRow("another area, no retarget") << other << false << false << false << 2;
        QTest::newRow("other cursor setting") << take << true << true << false << 2;
        QTest::newRow("refused while counting down") << take << false << false << true << 1;
    }
    void aPrimedScreenServesTheTake() {
        QFETCH(QRect, primed);
        QFETCH(bool, primedCursor);
        QFETCH(bool, retargets);
        QFETCH(bool, refuses);
        QFETCH(int, opens);
        ClockGrabber::Knobs knobs;
        knobs.retargets = retargets;
        knobs.refuses = refuses;
        RecordingEngine engine(fakes(knobs));
        engine.primeScreen(CaptureTarget::ofArea(primed), primedCursor);
        RecordingRequest r = request("primed-screen.mp4");
        r.showCursor = false;
        Calls calls;
        start(engine, r, calls);
        QCOMPARE(knobs.opens->load(), opens);
        if (refuses) {
            QVERIFY(calls.startError);
            QCOMPARE(calls.startError->domain, ScreenSharingNotice::kDomain);
            return;
        }
        QVERIFY(!calls.startError);
        waitMs(300);
        stop(engine, calls);
        QVERIFY(!calls.stopError);
        QVERIFY(knobs.grabs->load() > 1);
    }

    // 1.5 s, a 1 s pause, 1.5 s: a 3 s file with no frame of the paused span,
    // every frame at its grab time minus the pause, both tones outside it.
    void pauseIsCutOutOfTheFile() {
        LogCapture log;
        ClockGrabber::Knobs knobs;
        RecordingEngine engine(fakes(knobs));
        Calls calls;
        const RecordingRequest r = request("paused.mp4");
        // Each span is read on the clock as well as waited for, as a loaded
        // machine oversleeps.
        const auto now = [&knobs] { return (MonotonicClock::now() - knobs.base) * 1000; };
        const double startAsked = now();
        start(engine, r, calls);
        const double startedBy = now();
        QVERIFY(!calls.startError);
        QVERIFY(calls.report.microphoneRecorded && calls.report.systemAudioRecorded);
        QCOMPARE(calls.report.outputSize, QSize(320, 240));
        waitMs(1500);
        // The engine's own pause and resume fall between these readings.
        const double pauseAt = (MonotonicClock::now() - knobs.base) * 1000;
        engine.pause();
        const double pausedBy = (MonotonicClock::now() - knobs.base) * 1000;
        waitMs(1000);
        const double resumeAt = (MonotonicClock::now() - knobs.base) * 1000;
        engine.resume();
        const double resumedBy = (MonotonicClock::now() - knobs.base) * 1000;
        waitMs(1500);
        const double stopAsked = now();
        stop(engine, calls);
        const double stoppedBy = now();
        QVERIFY2(!calls.stopError, qPrintable(calls.stopError ? calls.stopError->domain : ""));
        QVERIFY(calls.runtimeFailures.empty());
        QVERIFY(QFile::exists(r.outputFile));
        QVERIFY(!QFile::exists(RecordingEngine::fragmentPath(r.outputFile)));

        const QJsonObject probed = MediaProbe::probe(r.outputFile);
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
        QCOMPARE(MediaProbe::stream(probed, "video").value("profile").toString(), "High");
        QCOMPARE(MediaProbe::stream(probed, "audio").value("channels").toInt(), 1);
        QCOMPARE(MediaProbe::stream(probed, "audio").value("sample_rate").toString(), "44100");
        // About 3 s: the take between its start and its stop, less the pause,
        // each read where it surely had and had not yet happened.
        const double duration = formatDuration(probed);
        const double least = (stopAsked - startedBy - (resumedBy - pauseAt)) / 1000;
        const double most = (stoppedBy - startAsked - (resumeAt - pausedBy)) / 1000;
        QVERIFY2(duration > least - 0.25 && duration < most + 0.25,
                 qPrintable(QStringLiteral("%1 s, the take %2 to %3 s").arg(duration).arg(least).arg(most)));

        const auto frames = MediaProbe::grayFrames(r.outputFile, 320, 240);
        const auto packets = MediaProbe::videoPackets(r.outputFile);
        QCOMPARE(frames.size(), packets.size());
        QVERIFY(frames.size() > 75);
        // Each frame sits at its grab time minus the pause, give or take its
        // slot; measured against the typical offset, since the file's zero is
        // the first frame's stamp, a moment after its grab.
        // Frames are told apart by when the grab returned, which is what
        // the engine stamps; the clock they show may be earlier.
        const auto handedOver = [&](const QByteArray &frame) {
            return knobs.handovers->of(BurntInClock::read(frame, 320));
        };
        const double firstMs = handedOver(frames.front());
        const double pauseLength = (resumeAt + resumedBy - pauseAt - pausedBy) / 2;
        std::vector<double> offsets;
        for (size_t i = 0; i < frames.size(); ++i) {
            const double grabbedMs = handedOver(frames[i]);
            QVERIFY2(grabbedMs <= pausedBy || grabbedMs >= resumeAt,
                     qPrintable(QStringLiteral("frame %1 grabbed at %2 ms").arg(i).arg(grabbedMs)));
            const double expected = (grabbedMs - firstMs - (grabbedMs >= resumeAt ? pauseLength : 0)) / 1000;
            offsets.push_back(packets[i].time - expected);
        }
        std::vector<double> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        const double typical = sorted[sorted.size() / 2];
        QVERIFY2(std::abs(typical) < 0.04, qPrintable(QString::number(typical)));
        for (size_t i = 0; i < offsets.size(); ++i) {
            // Two frames: a slot, and a grab stamped late on a busy machine.
            QVERIFY2(std::abs(offsets[i] - typical) < 2.0 / 30,
                     qPrintable(QStringLiteral("frame %1 is %2 s off").arg(i).arg(offsets[i] - typical)));
        }

        const std::vector<float> sound = MediaProbe::monoSamples(r.outputFile);
        QVERIFY(std::abs(double(sound.size()) / 44100 - duration) < 0.1);
        QVERIFY(MediaProbe::rms(sound, 0.3, 1.3) > 0.2);
        QVERIFY(MediaProbe::rms(sound, 1.7, 2.7) > 0.2);

        const QStringList lines = log.take();
        QVERIFY(lines.contains("capture transport started — 320×240 at 30 fps"));
        QVERIFY(lines.contains("recording paused"));
        QVERIFY(lines.contains("recording resumed — 1.0s of pause removed so far"));
        QVERIFY(std::any_of(lines.begin(), lines.end(),
                            [](const QString &l) { return l.startsWith("capture transport stopped — "); }));
        const RecordingStatistics statistics = engine.lastStatistics();
        QCOMPARE(statistics.video.delivered, qint64(frames.size()));
    }

    // A microphone that stops for 0.4 s, arrives late and jittery, and
    // changes format: the gap is silence at its place, the tone around it.
    void soundGapsLandWhereTheyHappened() {
        auto audio = std::make_shared<ToneBackend>();
        audio->toneFor = [](const QString &) {
            ToneBackend::Tone tone;
            tone.gapFrom = 1.0;
            tone.gapTo = 1.4;
            tone.jitterMs = 30;
            tone.switchAt = 0.5;
            return tone;
        };
        ClockGrabber::Knobs knobs;
        RecordingEngine engine(fakes(knobs, audio));
        Calls calls;
        const RecordingRequest r = request("gap.mp4", true, false);
        start(engine, r, calls);
        const double opened = audio->lastOpenedAt;
        waitMs(2200);
        stop(engine, calls);
        QVERIFY(!calls.stopError);
        const auto frames = MediaProbe::grayFrames(r.outputFile, 320, 240);
        // The file starts at the first frame; the tone's clock started when
        // the microphone opened, a little earlier.
        const double fileStart = knobs.base + double(BurntInClock::read(frames.front(), 320)) / 1000;
        const double gapFrom = opened + 1.0 - fileStart, gapTo = opened + 1.4 - fileStart;
        const std::vector<float> sound = MediaProbe::monoSamples(r.outputFile);
        QVERIFY2(MediaProbe::rms(sound, gapFrom + 0.06, gapTo - 0.06) < 0.01,
                 qPrintable(QString::number(MediaProbe::rms(sound, gapFrom + 0.06, gapTo - 0.06))));
        QVERIFY(MediaProbe::rms(sound, gapFrom - 0.3, gapFrom - 0.06) > 0.25);
        QVERIFY(MediaProbe::rms(sound, gapTo + 0.06, gapTo + 0.3) > 0.25);
        QVERIFY(MediaProbe::rms(sound, 0.2, 0.45) > 0.25);  // before the format change
    }

    // Sound that arrives before the first frame but belongs after it (an
    // output's monitor hands over ahead of playing) waits for the frame;
    // sound captured before the first frame stays out.
    void soundAheadOfTheFirstFrameIsKept() {
        auto audio = std::make_shared<ToneBackend>();
        audio->toneFor = [](const QString &) {
            ToneBackend::Tone tone;
            tone.ahead = 0.6;
            return tone;
        };
        ClockGrabber::Knobs knobs;
        knobs.slowGrab = 2;  // the first grab of the take, after the check
        knobs.slowGrabSeconds = 0.5;
        RecordingEngine engine(fakes(knobs, audio));
        Calls calls;
        const RecordingRequest r = request("ahead.mp4", true, false);
        start(engine, r, calls);
        const double opened = audio->lastOpenedAt;
        waitMs(1500);
        stop(engine, calls);
        QVERIFY(!calls.stopError);
        const auto frames = MediaProbe::grayFrames(r.outputFile, 320, 240);
        const double fileStart = knobs.base + double(BurntInClock::read(frames.front(), 320)) / 1000;
        // The first sound is stamped 0.6 s after the source opened.
        const double firstSound = opened + 0.6 - fileStart;
        QVERIFY2(firstSound > 0.06 && firstSound < 0.3, qPrintable(QString::number(firstSound)));
        const std::vector<float> sound = MediaProbe::monoSamples(r.outputFile);
        QVERIFY(MediaProbe::rms(sound, 0, firstSound - 0.03) < 0.01);
        QVERIFY2(MediaProbe::rms(sound, firstSound + 0.03, 0.65) > 0.25,
                 qPrintable(QString::number(MediaProbe::rms(sound, firstSound + 0.03, 0.65))));
    }

    void takeWithoutSoundHasASilentTrack() {
        RecordingEngine engine(fakes());
        Calls calls;
        const RecordingRequest r = request("silent.mp4", false, false);
        start(engine, r, calls);
        QVERIFY(!calls.report.microphoneRecorded && !calls.report.systemAudioRecorded);
        waitMs(1200);
        stop(engine, calls);
        QVERIFY(!calls.stopError);
        const QJsonObject probed = MediaProbe::probe(r.outputFile);
        QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
        const std::vector<float> sound = MediaProbe::monoSamples(r.outputFile);
        QVERIFY(std::abs(double(sound.size()) / 44100 - formatDuration(probed)) < 0.1);
        QVERIFY(formatDuration(probed) > 0.5);
        QCOMPARE(MediaProbe::rms(sound, 0, 10), 0.0);
    }

    void sourceThatDoesNotOpenIsLeftOut() {
        LogCapture log;
        RecordingEngine engine(fakes());
        Calls calls;
        RecordingRequest r = request("partial.mp4");
        r.microphone = QStringLiteral("missing-mic");
        start(engine, r, calls);
        QVERIFY(!calls.startError);
        QVERIFY(!calls.report.microphoneRecorded);
        QVERIFY(calls.report.microphoneError);
        QVERIFY(calls.report.systemAudioRecorded);
        QVERIFY(log.take().contains("audio source left out — microphone pulse:5"));
        waitMs(500);
        stop(engine, calls);
        QVERIFY(!calls.stopError);
    }

    void secondStartAndSecondStopAreRefused() {
        RecordingEngine engine(fakes());
        Calls first, second, third;
        const RecordingRequest r = request("twice.mp4");
        start(engine, r, first);
        engine.startCapture(request("other.mp4"), second.start(), second.failure());
        QTRY_COMPARE(second.starts, 1);
        QCOMPARE(*second.startError, EngineError::of(RecordingEngineError::alreadyActive));
        QVERIFY(!QFile::exists(m_dir.filePath("other.mp4")));
        waitMs(500);
        engine.stopCapture(first.stop());
        engine.stopCapture(third.stop());
        QTRY_COMPARE(third.stops, 1);
        QCOMPARE(*third.stopError, EngineError::of(RecordingEngineError::captureStoppedBeforeStarting));
        QTRY_COMPARE_WITH_TIMEOUT(first.stops, 1, 20000);
        QVERIFY(!first.stopError);
        QVERIFY(QFile::exists(r.outputFile));
        // Idle again: a stop has nothing to stop, a new start works.
        Calls idle;
        engine.stopCapture(idle.stop());
        QTRY_COMPARE(idle.stops, 1);
        QCOMPARE(*idle.stopError, EngineError::of(RecordingEngineError::captureStoppedBeforeStarting));
        Calls again;
        start(engine, request("again.mp4"), again);
        QVERIFY(!again.startError);
        stop(engine, again);
    }

    void startFailures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::newRow("odd size below two") << 0 << "RecordingEngineError" << 1;
        QTest::newRow("no stream") << 1 << "RecordingEngineError" << 2;
        QTest::newRow("target cannot be grabbed") << 2 << "GrabError" << 3;
        QTest::newRow("folder missing") << 3 << "posix" << ENOENT;
    }
    void startFailures() {
        QFETCH(int, kind);
        QFETCH(QString, domain);
        QFETCH(int, code);
        LogCapture log;
        ClockGrabber::Knobs knobs;
        knobs.noStream = kind == 1;
        knobs.firstGrabFails = kind == 2;
        RecordingEngine engine(fakes(knobs));
        RecordingRequest r = request("failed.mp4");
        if (kind == 0) r.width = 1;
        if (kind == 3) r.outputFile = m_dir.filePath("no/such/folder/take.mp4");
        // A file at the output path goes, as the take would replace it.
        QFile existing(r.outputFile);
        if (kind != 3) QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        Calls calls;
        start(engine, r, calls);
        QVERIFY(calls.startError);
        QCOMPARE(calls.startError->domain, domain);
        QCOMPARE(calls.startError->code, code);
        QVERIFY(!QFile::exists(RecordingEngine::fragmentPath(r.outputFile)));
        QVERIFY(log.take().contains(QStringLiteral("capture startup failed — %1:%2").arg(domain).arg(code)));
        QVERIFY(!engine.isActive());
        waitMs(50);
        QCOMPARE(calls.starts, 1);
    }

    void stopBeforeAnyFrameLeavesNothing() {
        ClockGrabber::Knobs knobs;
        *knobs.hold = true;
        RecordingEngine engine(fakes(knobs));
        Calls calls;
        const RecordingRequest r = request("empty.mp4");
        start(engine, r, calls);
        // Paused before the first frame arrives: none is ever written.
        engine.pause();
        *knobs.hold = false;
        QTRY_VERIFY(*knobs.grabs > 5);
        stop(engine, calls);
        QCOMPARE(*calls.stopError, EngineError::of(RecordingEngineError::noVideoFrames));
        QVERIFY(!QFile::exists(r.outputFile));
        QVERIFY(!QFile::exists(RecordingEngine::fragmentPath(r.outputFile)));
    }

    // The disk fills mid-take: one report however many writes fail, and the
    // stop keeps what was written before.
    void fullDiskIsReportedOnceAndTheStartIsKept() {
        LogCapture log;
        RecordingEngine::Dependencies dependencies = fakes();
        dependencies.sinkFactory = FillingSink::after(200'000);
        RecordingEngine engine(dependencies);
        Calls calls;
        const RecordingRequest r = request("full.mp4");
        start(engine, r, calls);
        QTRY_COMPARE_WITH_TIMEOUT(int(calls.runtimeFailures.size()), 1, 20000);
        waitMs(500);
        QCOMPARE(int(calls.runtimeFailures.size()), 1);
        QCOMPARE(calls.runtimeFailures[0], (EngineError{"ffmpeg", AVERROR(ENOSPC)}));
        QVERIFY(log.take().contains(QStringLiteral("capture runtime failure — ffmpeg:%1").arg(AVERROR(ENOSPC))));
        stop(engine, calls);
        QVERIFY(!calls.stopError);
        const QJsonObject probed = MediaProbe::probe(r.outputFile);
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        QVERIFY(formatDuration(probed) > 0.5);
        QCOMPARE(int(calls.runtimeFailures.size()), 1);
    }

    void fullDiskFromTheStartLeavesNoFile() {
        RecordingEngine::Dependencies dependencies = fakes();
        dependencies.sinkFactory = FillingSink::after(1000);
        RecordingEngine engine(dependencies);
        Calls calls;
        const RecordingRequest r = request("nothing.mp4");
        start(engine, r, calls);
        // The file's header waits in the writer's buffer: the start succeeds
        // and the first write of the take fails.
        QVERIFY(!calls.startError);
        QTRY_COMPARE_WITH_TIMEOUT(int(calls.runtimeFailures.size()), 1, 20000);
        stop(engine, calls);
        QVERIFY(calls.stopError);
        QCOMPARE(*calls.stopError, (EngineError{"ffmpeg", AVERROR(ENOSPC)}));
        QVERIFY(!QFile::exists(r.outputFile));
        QVERIFY(!QFile::exists(RecordingEngine::fragmentPath(r.outputFile)));
    }

    // The window goes away: reported once, and what was recorded is saved.
    void lostTargetIsReportedOnce() {
        ClockGrabber::Knobs knobs;
        knobs.failAfterGrabs = 20;
        RecordingEngine engine(fakes(knobs));
        Calls calls;
        const RecordingRequest r = request("lost.mp4");
        start(engine, r, calls);
        QTRY_COMPARE_WITH_TIMEOUT(int(calls.runtimeFailures.size()), 1, 10000);
        QCOMPARE(calls.runtimeFailures[0], (EngineError{"GrabError", 3}));
        stop(engine, calls);
        QVERIFY(!calls.stopError);
        // Every frame grabbed before the target went (19 after the check at
        // the start) is in the file, but those a loaded machine dropped, each
        // for a reason it counted.
        const int frames = int(MediaProbe::grayFrames(r.outputFile, 320, 240).size());
        const VideoCaptureLoop::Statistics video = engine.lastStatistics().video;
        QCOMPARE(frames, int(video.delivered));
        QCOMPARE(video.grabs, int64_t(19));
        QCOMPARE(video.delivered + video.droppedQueueFull + video.droppedSameSlot, video.grabs);
        QVERIFY(frames > 0);
        QCOMPARE(int(calls.runtimeFailures.size()), 1);
    }

    void errorsWithoutTheirOwnCode() {
        QCOMPARE(engineError(MediaWriteError{}, RecordingEngineError::writerFailed),
                 EngineError::of(RecordingEngineError::writerFailed));
        QCOMPARE(EngineError::of(RecordingEngineError::writerFailed).code, 4);
        QCOMPARE(engineError(MediaWriteError::posix(ENOSPC, "x"), RecordingEngineError::writerFailed),
                 (EngineError{"posix", ENOSPC}));
    }

    // An odd output size is rounded down to even rather than refused.
    void oddSizesAreRoundedDown() {
        ClockGrabber::Knobs knobs;
        knobs.size = QSize(321, 241);
        RecordingEngine engine(fakes(knobs));
        Calls calls;
        RecordingRequest r = request("odd.mp4", false, false);
        r.width = 321;
        r.height = 241;
        start(engine, r, calls);
        QCOMPARE(calls.report.outputSize, QSize(320, 240));
        waitMs(400);
        stop(engine, calls);
        const QJsonObject video = MediaProbe::stream(MediaProbe::probe(r.outputFile), "video");
        QCOMPARE(video.value("width").toInt(), 320);
        QCOMPARE(video.value("height").toInt(), 240);
    }

    // Destroyed mid-take: files go, no completion comes.
    void destroyingAbandonsTheTake() {
        Calls calls;
        const RecordingRequest r = request("abandoned.mp4");
        {
            RecordingEngine engine(fakes());
            start(engine, r, calls);
            waitMs(300);
        }
        // The destructor waited for the take's queues: any completion it
        // posted runs before this marker.
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(calls.stops, 0);
        QVERIFY(!QFile::exists(r.outputFile));
        QVERIFY(!QFile::exists(RecordingEngine::fragmentPath(r.outputFile)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestRecordingEngine)
#include "tst_recording_engine.moc"
