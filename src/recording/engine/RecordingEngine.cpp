/*
 * Carries a take from start to finished file on a serial writer queue, with an audio queue and a
 * capture loop feeding it. The caller's thread only claims a state change under m_stateMutex and
 * queues the work, so start-up, encoding and teardown run in the order they were queued. Pictures
 * come from the loop and mixed sound from the mixer; both cross to the writer queue before they
 * reach the writer. m_isActive and m_isStopping decide who may tear a take down: whoever sets
 * m_isStopping owns that job, and the others step back. Results return through post().
 */
#include "recording/engine/RecordingEngine.h"

#include "platform/audio/PulseAudioCapture.h"
#include "recording/engine/MonotonicClock.h"
#include "recording/engine/RecordingFormat.h"
#include "recording/engine/RecordingTake.h"
#include "recording/engine/TakeFileFinish.h"
#include "recording/engine/TakeSound.h"
#include "support/AppLog.h"
#include "support/LargeBlockAllocation.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <malloc.h>
#include <cmath>
#include <thread>
#include <utility>

namespace {

QString logDescription(const EngineError &error) {
    return safeLogDescription(error.domain, error.code);
}

}  // namespace

RecordingEngine::RecordingEngine(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    // Without a screen every start fails with "capture stopped before starting".
    if (!m_deps.grabber) m_deps.grabber = [] { return std::unique_ptr<ScreenGrabber>(); };
    if (!m_deps.audio) m_deps.audio = std::make_shared<PulseAudioCapture>();
    // The takes' frames and encoder buffers are given back when freed (the
    // application sets this at start-up; any other process that records
    // gets the same).
    LargeBlockAllocation::keepLargeBlocksMapped();
}

// Either takes over a running take itself or, when a stop already owns it, sleeps until
// resetState() signals m_idle. Setting m_isStopping here also keeps a setUp() still in the queue
// from starting the capture.
RecordingEngine::~RecordingEngine() {
    std::shared_ptr<RecordingTake> abandoned;
    {
        std::unique_lock lock(m_stateMutex);
        if (m_isActive && !m_isStopping) {
            m_isStopping = true;
            abandoned = m_take;
        } else if (m_isActive) {
            m_idle.wait(lock, [this] { return !m_isActive; });
        }
    }
    if (abandoned) {
        // Run on the writer queue and waited for, so a set-up or frame job queued earlier is over
        // before the writer is destroyed.
        m_writerQueue.sync([&] {
            // No sound comes in after closeSources(), and none is being
            // placed once the audio queue is drained: the mixer can go.
            abandoned->closeSources();
            m_audioQueue.drain();
            abandoned->mixer.reset();
            abandoned->writer.reset();
            abandoned->discardFiles();
        });
        resetState();
    }
    // A stream opened ahead of a take that never came closes where it was
    // opened.
    m_writerQueue.sync([this] { m_primedScreen.reset(); });
    // Queued jobs capture a bare `this`, so both queues are emptied while the members they use
    // still exist.
    m_audioQueue.drain();
    m_writerQueue.drain();
}

// "/v/clip.mp4" gives "/v/.clip.mp4.recording". RecordingRecovery takes this name apart again, so
// the dot and the suffix must change in both places.
QString RecordingEngine::fragmentPath(const QString &outputFile) {
    const QFileInfo info(outputFile);
    return info.dir().filePath(QStringLiteral(".%1.recording").arg(info.fileName()));
}

// Queued even when called on the engine's own thread, so a callback never runs inside the call
// that caused it. That is why post() may be used with m_stateMutex held: a callback that calls
// isActive() would otherwise deadlock.
void RecordingEngine::post(std::function<void()> job) {
    QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

bool RecordingEngine::isActive() const {
    std::lock_guard lock(m_stateMutex);
    return m_isActive;
}

RecordingStatistics RecordingEngine::lastStatistics() const {
    std::lock_guard lock(m_stateMutex);
    return m_lastStatistics;
}

// The take is claimed here, before any work is queued, so a second start is refused even while the
// first still waits for the writer queue.
void RecordingEngine::startCapture(const RecordingRequest &request, StartCompletion completion,
                                   RuntimeFailure runtimeFailure) {
    std::shared_ptr<RecordingTake> take;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_isActive) {
            post([completion] { completion(EngineError::of(RecordingEngineError::alreadyActive), {}); });
            return;
        }
        m_isActive = true;
        m_isStopping = false;
        m_didReportRuntimeFailure = false;
        m_runtimeFailureHandler = std::move(runtimeFailure);
        // An odd size such as 1921×1081 becomes 1920×1080. A side below 2 gives an empty size,
        // which setUp() turns into a failed start.
        take =
            std::make_shared<RecordingTake>(request, RecordingFormat::evenSize(QSize(request.width, request.height)));
        m_take = take;
    }
    m_writerQueue.async([this, take, completion] { setUp(take, completion); });
}

void RecordingEngine::primeSystemAudio() {
    m_writerQueue.async([this] {
        // The number goes up even when the stream is already open: this renews the hold, because
        // the earlier priming's release no longer matches.
        const uint64_t priming = ++m_primings;
        if (!m_primedSystemAudio) {
            m_primedSystemAudio = m_deps.audio->open(
                AudioCaptureBackend::systemAudioSource(), [](const AudioChunk &) {}, [](const AudioCaptureError &) {},
                nullptr);
        }
        releaseLater(&m_primings, priming, [this] { m_primedSystemAudio.reset(); });
    });
}

void RecordingEngine::primeScreen(const CaptureTarget &target, bool showCursor, PrimeFailure failed) {
    m_writerQueue.async([this, target = target.grabTarget(), showCursor, failed = std::move(failed)] {
        const uint64_t priming = ++m_screenPrimings;
        // The take's writer opens at once too.
        Mp4Writer::loadCodecs();
        // A primed entry whose stream did not open never counts as the same, so priming again asks
        // the desktop again.
        const bool same = m_primedScreen && m_primedScreen->stream && m_primedScreen->showCursor == showCursor &&
                          m_primedScreen->target == target;
        if (!same) {
            m_primedScreen.reset();
            PrimedStream primed{target, showCursor, m_deps.grabber(), nullptr};
            if (primed.grabber) primed.stream = primed.grabber->openStream(target, showCursor);
            // Kept even when its stream is null: the grabber still holds the reason, which is read
            // just below, and the next take is handed this entry unless `failed` returns true.
            if (primed.grabber) m_primedScreen = std::move(primed);
            const std::optional<EngineError> refusal =
                m_primedScreen && !m_primedScreen->stream ? RecordingTake::sharingFailure(m_primedScreen->grabber.get())
                                                          : std::nullopt;
            if (refusal && failed) {
                post([this, failed, error = *refusal, priming] {
                    if (!failed(error)) return;
                    m_writerQueue.async([this, priming] {
                        // A later priming may have replaced the entry while the caller was
                        // deciding; the number keeps this job from closing the newer one.
                        if (priming == m_screenPrimings) m_primedScreen.reset();
                    });
                });
            }
        }
        releaseLater(&m_screenPrimings, priming, [this] { m_primedScreen.reset(); });
    });
}

// Goes through the engine's thread because the timer needs its event loop, then back to the writer
// queue, where the counters and streams are used. With primings 1 at 0 s and 2 at 10 s, the
// release at 15 s finds the counter at 2 and does nothing; the one at 25 s closes the stream.
void RecordingEngine::releaseLater(const uint64_t *counter, uint64_t priming, std::function<void()> release) {
    post([this, counter, priming, release = std::move(release)] {
        QTimer::singleShot(kPrimeHoldMs, this, [this, counter, priming, release] {
            m_writerQueue.async([counter, priming, release] {
                if (priming == *counter) release();
            });
        });
    });
}

// Runs on the writer queue. Writer, grab stream, mixer, sound sources and loop are all made first,
// and nothing is started until the state has been checked again at the end.
void RecordingEngine::setUp(const std::shared_ptr<RecordingTake> &take, const StartCompletion &completion) {
    if (take->outputSize.isEmpty() || !RecordingFormat::isValidFps(take->fps)) {
        return failStart(take, EngineError::of(RecordingEngineError::writerCouldNotStart), completion);
    }
    // A file already at the output path is replaced by the take.
    take->discardFiles();
    if (auto error = take->openWriter(m_deps.preset, m_deps.sinkFactory)) return failStart(take, *error, completion);
    // The exchange empties m_primedScreen whether or not the take can use it, so a later release
    // finds nothing to close.
    if (auto error = take->openStream(m_deps.grabber, std::exchange(m_primedScreen, std::nullopt)))
        return failStart(take, *error, completion);

    SampleTimeline *timeline = &take->timeline;
    // The take owns the mixer and the loop, so their callbacks hold it weakly; a shared pointer in
    // them would form a cycle and the take would never be freed.
    std::weak_ptr<RecordingTake> weakTake = take;
    take->mixer = std::make_unique<AudioMixer>(
        [this, weakTake](AudioMixer::Output &&output) {
            if (auto locked = weakTake.lock()) deliverAudio(locked, std::move(output));
        },
        [timeline] { return timeline->position(MonotonicClock::now()); });

    RecordingStartReport report;
    report.outputSize = take->outputSize;
    TakeSound::openSources(take, *m_deps.audio, m_audioQueue, report,
                           [this](AudioMixer::Source source) { reportSourceLost(source); });
    // The take's own streams keep the output flowing now.
    m_primedSystemAudio.reset();

    take->loop = std::make_unique<VideoCaptureLoop>(
        std::move(take->stream), take->fps, take->outputSize, take->timeline,
        VideoCaptureLoop::Sink{[weakTake] {
                                   auto locked = weakTake.lock();
                                   // Asked before a frame is delivered: with 8 frames waiting, 8 <
                                   // 8 is false and the loop is told there is no room, which
                                   // bounds the memory held when encoding falls behind.
                                   return locked && locked->pendingFrames.load() < kQueueDepth;
                               },
                               [this, weakTake](EncoderFrame &&frame, int64_t index) {
                                   if (auto locked = weakTake.lock()) deliverVideo(locked, std::move(frame), index);
                               },
                               [this](const GrabError &error) { reportRuntimeFailure(engineError(error)); }});

    {
        std::lock_guard lock(m_stateMutex);
        // A stop that began meanwhile tears the take down and reports.
        if (!m_isActive || m_isStopping || m_take != take) return;
    }
    // A stop arriving after the check above queues stopTake() behind this job, so it finds both of
    // these started.
    take->mixer->start();
    take->loop->start();
    logg(LogArea::recorder, QStringLiteral("capture transport started — %1×%2 at %3 fps")
                                .arg(take->outputSize.width())
                                .arg(take->outputSize.height())
                                .arg(take->fps));
    post([completion, report] { completion(std::nullopt, report); });
}

// Sets m_isStopping under the lock, so a stop that arrives during this teardown is refused instead
// of tearing the take down a second time.
void RecordingEngine::failStart(const std::shared_ptr<RecordingTake> &take, const EngineError &error,
                                const StartCompletion &completion) {
    {
        std::lock_guard lock(m_stateMutex);
        // A stop already under way tears the take down and reports.
        if (!m_isActive || m_isStopping || m_take != take) return;
        m_isStopping = true;
    }
    take->closeSources();
    m_audioQueue.drain();
    take->mixer.reset();
    take->writer.reset();
    take->discardFiles();
    // The engine is idle before the completion is posted, so the completion may start another
    // take.
    resetState();
    logg(LogArea::recorder, QStringLiteral("capture startup failed — %1").arg(logDescription(error)));
    post([completion, error] { completion(error, {}); });
}

// Works on the timeline directly, not through a queue, so the pause is stamped at the moment of
// the call. The copied pointer keeps the take alive if it ends on the writer queue meanwhile.
void RecordingEngine::pause() {
    std::shared_ptr<RecordingTake> take;
    {
        std::lock_guard lock(m_stateMutex);
        take = m_take;
    }
    if (take) take->timeline.pause(MonotonicClock::now());
    logg(LogArea::recorder, QStringLiteral("recording paused"));
}

void RecordingEngine::resume() {
    std::shared_ptr<RecordingTake> take;
    {
        std::lock_guard lock(m_stateMutex);
        take = m_take;
    }
    double removed = 0;
    if (take) {
        take->timeline.resume(MonotonicClock::now());
        removed = take->timeline.pausedTotal();
    }
    logg(LogArea::recorder,
         QStringLiteral("recording resumed — %1s of pause removed so far").arg(QString::asprintf("%.1f", removed)));
}

// Claims the stop at once, so a second call is refused while the first still runs. A start whose
// setUp() is still queued is handled first, then stopped.
void RecordingEngine::stopCapture(StopCompletion completion) {
    std::shared_ptr<RecordingTake> take;
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_isActive || m_isStopping) {
            post([completion] { completion(EngineError::of(RecordingEngineError::captureStoppedBeforeStarting)); });
            return;
        }
        m_isStopping = true;
        take = m_take;
    }
    m_writerQueue.async([this, take, completion] { stopTake(take, completion); });
}

// Holds the writer queue while it waits for late sound, so audio output delivered meanwhile queues
// up behind this job and is written afterwards, ahead of finishWriter().
void RecordingEngine::stopTake(const std::shared_ptr<RecordingTake> &take, const StopCompletion &completion) {
    // No new frame comes in from here on; frames already handed to this
    // queue are ahead of the finishing step below.
    if (take->loop) take->loop->stop();
    // The end of the video in sound frames, so the sound can be cut to the same length.
    const auto endFrame = int64_t(std::llround(take->timeline.videoEnd() * AudioMix::kRate));
    // Sources that hand over their sound in blocks have the end of the take
    // still to come: wait for it (at most the mixer's stall allowance), so
    // the last seconds are not silent. The last few hundredths may lie in a
    // pause that began just before the stop and never come.
    if (take->mixer) {
        take->mixer->limitTo(endFrame);
        // 60 ms short of the end. The multiplication has to come first: 6 / 100 on its own is 0 in
        // integers.
        const int64_t awaited = endFrame - AudioMix::kRate * 6 / 100;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(AudioMixer::kStallAllowance));
        for (;;) {
            // Sound already received is placed before the mixer is asked, so the answer counts it.
            // The deadline is tested after that, so at least one full pass is made.
            m_audioQueue.drain();
            if (take->mixer->hasReached(awaited) || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    take->closeSources();
    m_audioQueue.drain();
    // There is no mixer when set-up failed early and left the teardown to a stop already under
    // way.
    if (!take->mixer) return finishWriter(take, completion);
    take->mixer->finish(endFrame, [this, take, completion] {
        // Queued instead of called directly, so the sound already handed to the writer queue is
        // written before the file is closed.
        m_writerQueue.async([this, take, completion] { finishWriter(take, completion); });
    });
}

void RecordingEngine::finishWriter(const std::shared_ptr<RecordingTake> &take, const StopCompletion &completion) {
    RecordingStatistics statistics;
    const std::optional<EngineError> result = TakeFileFinish::finish(*take, statistics);
    {
        std::lock_guard lock(m_stateMutex);
        // Stored for a failed finish too, and before resetState(), so the figures are there once
        // the engine shows as idle.
        m_lastStatistics = statistics;
    }
    resetState();
    // Queued after this job, which holds the take's last reference: once the
    // take's encoder, frames and sound are freed, the allocator gives the
    // pages back before the caller hears of the finished file. Its
    // per-thread arenas keep freed memory otherwise, and the next take's
    // threads take fresh ones, so the process would grow take by take.
    m_writerQueue.async([this, completion, result] {
        malloc_trim(0);
        post([completion, result] { completion(result); });
    });
}

// Called by the capture loop. The writer job holds the take strongly, so the take outlives its
// queued frames.
void RecordingEngine::deliverVideo(const std::shared_ptr<RecordingTake> &take, EncoderFrame &&frame, int64_t index) {
    if (index == 0) {
        // The file has started: sound held until now finds its place.
        std::weak_ptr<RecordingTake> weakTake = take;
        m_audioQueue.async([weakTake] {
            if (auto locked = weakTake.lock()) TakeSound::place(*locked, std::nullopt);
        });
    }
    // Counts frames waiting in the queue: up before queueing, down as the job begins. It goes down
    // ahead of the early return, so a failed writer does not leave the count stuck at the limit.
    ++take->pendingFrames;
    auto shared = std::make_shared<EncoderFrame>(std::move(frame));
    m_writerQueue.async([this, take, shared, index] {
        --take->pendingFrames;
        if (!take->writer || take->writer->failed()) return;
        if (!take->writer->appendVideo(std::move(*shared), index)) {
            reportRuntimeFailure(engineError(take->writer->error(), RecordingEngineError::writerFailed));
        }
    });
}

// Has no depth limit, unlike the video: mixed sound is queued however far the writer is behind.
// Each block carries its own start frame.
void RecordingEngine::deliverAudio(const std::shared_ptr<RecordingTake> &take, AudioMixer::Output &&output) {
    auto shared = std::make_shared<AudioMixer::Output>(std::move(output));
    m_writerQueue.async([this, take, shared] {
        if (!take->writer || take->writer->failed()) return;
        if (!take->writer->appendAudio(shared->samples.data(), shared->frames(), shared->startFrame)) {
            reportRuntimeFailure(engineError(take->writer->error(), RecordingEngineError::writerFailed));
        }
    });
}

// Many queued frames can fail one after another; the flag lets only the first through until
// resetState() clears it. The handler is copied under the lock because resetState() may empty it,
// and the take itself is left running.
void RecordingEngine::reportRuntimeFailure(const EngineError &error) {
    RuntimeFailure handler;
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_isActive || m_isStopping || m_didReportRuntimeFailure) return;
        m_didReportRuntimeFailure = true;
        handler = m_runtimeFailureHandler;
    }
    if (!handler) return;
    logg(LogArea::recorder, QStringLiteral("capture runtime failure — %1").arg(logDescription(error)));
    post([handler, error] { handler(error); });
}

void RecordingEngine::reportSourceLost(AudioMixer::Source source) {
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_isActive || m_isStopping) return;
    }
    // The take can end before this runs, so activity is checked again on the main thread, where
    // the handler is set.
    post([this, source] {
        if (m_sourceLost && isActive()) m_sourceLost(source);
    });
}

// Moving the take into a local drops the engine's reference after the mutex is released, so a take
// freed here is not destroyed under the lock. pause() and resume() then find no take, and a
// destructor waiting on m_idle wakes.
void RecordingEngine::resetState() {
    std::shared_ptr<RecordingTake> take;
    {
        std::lock_guard lock(m_stateMutex);
        take = std::move(m_take);
        m_isActive = false;
        m_isStopping = false;
        m_didReportRuntimeFailure = false;
        m_runtimeFailureHandler = nullptr;
    }
    m_idle.notify_all();
}
