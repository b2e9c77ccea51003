#pragma once

#include "platform/audio/AudioCaptureBackend.h"
#include "platform/media/ByteSink.h"
#include "platform/media/Mp4Writer.h"
#include "platform/ScreenGrabber.h"
#include "recording/engine/AudioMixer.h"
#include "recording/engine/CaptureTarget.h"
#include "recording/engine/PrimedStream.h"
#include "recording/engine/RecordingEngineError.h"
#include "recording/engine/RecordingRequest.h"
#include "recording/engine/VideoCaptureLoop.h"
#include "support/SerialQueue.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct RecordingTake;

// Turns one take into one MPEG-4 file: H.264 video of the grabbed target
// and one AAC track with the microphone and the system sound mixed (silence
// when neither is recorded, so every file has one video and one audio
// track). Driven from the main thread: startCapture, any number of pause and
// resume, stopCapture; every result reaches the caller asynchronously on the
// main thread. The work runs on a capture thread (grab, stamp, convert), the
// writer's queue "com.dervan.quibra.recording.samples" (encode, mux, start and
// stop), the audio queue "com.dervan.quibra.recording.audio" (conversion into
// the mix) and the mixer's timer. TakeSound opens the take's sound sources
// and TakeFileFinish writes the finished file; this class decides when each
// step runs.
//
// While the take runs the file is written in fragments beside the output
// (a hidden ".<name>.recording"); the stop rewrites it into the plain file
// with its index in front. A write failure mid-take is reported once; the
// stop then keeps what was written when it plays, and deletes it only when
// nothing of it can be read.
class RecordingEngine : public QObject {
    Q_OBJECT
public:
    using StartCompletion = std::function<void(const std::optional<EngineError> &, const RecordingStartReport &)>;
    using StopCompletion = std::function<void(const std::optional<EngineError> &)>;
    using RuntimeFailure = std::function<void(const EngineError &)>;
    // The desktop refused, failed or did not answer the stream primeScreen()
    // asked it for; true when the caller told the user so (the countdown
    // ended with it), and the refused stream is then dropped, so that the
    // next take asks the desktop again instead of taking the old answer.
    using PrimeFailure = std::function<bool(const EngineError &)>;
    // A sound source of the running take went away; the take goes on with
    // silence in its place and takes it up again when it comes back.
    using SourceLost = std::function<void(AudioMixer::Source source)>;

    struct Dependencies {
        // Makes the screen's grabber on the capture thread (empty: no screen).
        std::function<std::unique_ptr<ScreenGrabber>()> grabber;
        std::shared_ptr<AudioCaptureBackend> audio;   // empty: PulseAudioCapture
        ByteSinkFactory sinkFactory;                  // empty: plain files
        QString preset = QStringLiteral("veryfast");  // libx264 preset
    };

    // Frames converted but not yet encoded; more are dropped and counted.
    static constexpr int kQueueDepth = 8;

    explicit RecordingEngine(Dependencies dependencies, QObject *parent = nullptr);
    // Abandons a running take (its files are deleted) and waits for a stop
    // under way; no completion is called afterwards.
    ~RecordingEngine() override;

    // `completion` once: success when capture runs, else the error (another
    // take runs: alreadyActive, and that take goes on). `runtimeFailure` at
    // most once per take, when the running take breaks; the caller decides
    // to stop.
    void startCapture(const RecordingRequest &request, StartCompletion completion, RuntimeFailure runtimeFailure);
    void pause();
    void resume();
    // Opens a stream on the default output's monitor ahead of a take (while
    // its countdown runs) and reads it, dropping its sound: a sound server
    // renders an idle output in long blocks, and a monitor stream opened
    // then gets nothing (and later sound placed late) until the output next
    // renders, up to two seconds on. Beside a flowing stream the take's own
    // system-audio stream gets the output's sound from its first moment. The
    // stream closes once the next take's sources are open, or after
    // kPrimeHoldMs without a take (a countdown that was cancelled).
    void primeSystemAudio();
    static constexpr int kPrimeHoldMs = 15000;
    // Opens the grab stream of the coming take's `target` ahead of it (while
    // its countdown runs) and loads the codecs, so its first frames are not
    // lost to a screen cast's start or the encoder's. The take uses it when its target is the same or lies
    // elsewhere on the cast's monitor; it closes after kPrimeHoldMs without
    // a take. `failed` (may be empty) hears, on the main thread, when the
    // desktop would not share it.
    void primeScreen(const CaptureTarget &target, bool showCursor, PrimeFailure failed = {});
    // `completion` once: success when the file is complete (or, after a
    // write failure, kept up to its last good fragment); a second stop, or
    // a stop without a take: captureStoppedBeforeStarting.
    void stopCapture(StopCompletion completion);

    // Called on the main thread, once each time a source of a running take
    // is lost.
    void setSourceLostHandler(SourceLost handler) { m_sourceLost = std::move(handler); }

    bool isActive() const;
    RecordingStatistics lastStatistics() const;

    // The hidden file a take writes before it is finished.
    static QString fragmentPath(const QString &outputFile);

private:
    void setUp(const std::shared_ptr<RecordingTake> &take, const StartCompletion &completion);
    void failStart(const std::shared_ptr<RecordingTake> &take, const EngineError &error,
                   const StartCompletion &completion);
    void stopTake(const std::shared_ptr<RecordingTake> &take, const StopCompletion &completion);
    void finishWriter(const std::shared_ptr<RecordingTake> &take, const StopCompletion &completion);
    void deliverVideo(const std::shared_ptr<RecordingTake> &take, EncoderFrame &&frame, int64_t index);
    void deliverAudio(const std::shared_ptr<RecordingTake> &take, AudioMixer::Output &&output);
    void reportRuntimeFailure(const EngineError &error);
    void reportSourceLost(AudioMixer::Source source);
    void resetState();
    void post(std::function<void()> job);

    Dependencies m_deps;
    SourceLost m_sourceLost;  // main thread
    // The stream of primeSystemAudio(), on the writer queue only; which
    // priming it is, so that an earlier one's hold ending leaves it open.
    std::unique_ptr<AudioCaptureStream> m_primedSystemAudio;
    uint64_t m_primings = 0;
    // The stream of primeScreen(), on the writer queue only.
    std::optional<PrimedStream> m_primedScreen;
    uint64_t m_screenPrimings = 0;
    // Releases, after kPrimeHoldMs, what a priming numbered `priming` of
    // `counter` opened, unless a later priming came.
    void releaseLater(const uint64_t *counter, uint64_t priming, std::function<void()> release);

    mutable std::mutex m_stateMutex;  // the four fields below and the take
    std::condition_variable m_idle;
    bool m_isActive = false;
    bool m_isStopping = false;
    bool m_didReportRuntimeFailure = false;
    RuntimeFailure m_runtimeFailureHandler;
    std::shared_ptr<RecordingTake> m_take;
    RecordingStatistics m_lastStatistics;

    // Last: destroyed first, so their jobs still find everything above.
    SerialQueue m_audioQueue{QStringLiteral("com.dervan.quibra.recording.audio")};
    SerialQueue m_writerQueue{QStringLiteral("com.dervan.quibra.recording.samples")};
};
