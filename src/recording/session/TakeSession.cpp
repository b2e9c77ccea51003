/*
 * Runs one take from the engine's successful start to the finished file. TakeLauncher calls
 * prepare() first and then started() or abandon(); m_take and m_outputFile hold the take in
 * between. Stopping has two halves: stop() ends the recording state at once, and stopped() runs
 * when the engine has closed the file, corrects the details from it and passes it to TakeHandoff.
 * A stop during the start is kept in m_stopAfterStart, and finishForQuit() waits on m_stopping so
 * the application does not exit halfway.
 */
#include "recording/session/TakeSession.h"

#include "recording/session/RecoveredTake.h"

#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "recording/session/DiskGuard.h"
#include "recording/session/RecorderChoices.h"
#include "recording/session/RecorderState.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/RecordingTargets.h"
#include "recording/session/TakeEngine.h"
#include "recording/session/TakeHandoff.h"
#include "recording/session/TakeSurroundings.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>

namespace {

// Gives domain and code only, so domain "X11" with code 0 reads "X11:0".
QString safeDescription(const EngineError &error) {
    return QStringLiteral("%1:%2").arg(error.domain).arg(error.code);
}

// Fed from the engine's report, so it names what is really being recorded rather than what was
// asked for.
QString audioText(bool microphone, bool systemAudio) {
    if (microphone && systemAudio) return QStringLiteral("Mic + System audio");
    if (microphone) return QStringLiteral("Mic on");
    if (systemAudio) return QStringLiteral("System audio");
    return QStringLiteral("No audio");
}

}  // namespace

TakeSession::TakeSession(Services services, Hooks hooks, int tickMs, QObject *parent)
    : QObject(parent), m_s(services), m_hooks(std::move(hooks)), m_tickMs(tickMs) {
    m_tick.setInterval(tickMs);
    // The recording time is a count of ticks, so the drift a coarse timer allows would show up in
    // the clock.
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &TakeSession::tick);
    QPointer<TakeSession> self(this);
    // The engine keeps this handler, so it holds a QPointer instead of a bare this.
    m_s.engine.setSourceLostHandler([self](AudioMix::Source source) {
        if (self) self->soundSourceLost(source);
    });
}

// Has to come before started(), which reads m_take without checking it.
void TakeSession::prepare(Take take, const QString &outputFile) {
    m_take = std::move(take);
    m_outputFile = outputFile;
}

void TakeSession::noteWindowFrame(const QRect &frame) {
    if (m_take) m_take->windowFrame = frame;
}

// Also drops a waiting stop; left set, it would end the next take as soon as that one started.
void TakeSession::abandon() {
    m_stopAfterStart = false;
    m_outputFile.reset();
    m_take.reset();
}

void TakeSession::started(const RecordingStartReport &report, const TakeTarget &target) {
    logg(LogArea::recorder, QStringLiteral("recording started — %1 %2×%3 at %4 fps")
                                .arg(RecordingScopes::rawValue(m_take->scope))
                                .arg(report.outputSize.width())
                                .arg(report.outputSize.height())
                                .arg(m_take->fps));
    m_recordingDisplayID = target.displayID;
    // Forgets the previous take's last toggle, so the first pause of this take is not swallowed by
    // the debounce.
    m_lastPauseToggle.reset();
    m_s.state.setRecording(true);
    m_s.state.setRecordingTime(0);
    m_s.surroundings.began(m_take->scope, m_s.settings.autoDND());
    // The shell's notifier holds it while the take is under way: on screen
    // now, it would be in the picture. Once this take has ended it no
    // longer tells anything true and is dropped rather than shown late.
    const int takeNumber = ++m_takeNumber;
    QPointer<TakeSession> self(this);
    m_s.notifier.sendWhile(QStringLiteral("Recording Started"),
                           QStringLiteral("%1 · %2 fps · %3")
                               .arg(target.label)
                               .arg(m_take->fps)
                               .arg(audioText(report.microphoneRecorded, report.systemAudioRecorded)),
                           false, [self, takeNumber] {
                               // Both tests are needed: the number still matches after this take
                               // has ended, and isRecording() is true again during a later take.
                               return self && self->m_takeNumber == takeNumber && self->m_s.state.isRecording();
                           });
    // An interval of zero or less leaves the clock off, and with it the regular disk check.
    if (m_tickMs > 0) m_tick.start();
    if (m_stopAfterStart) {
        // Stop was pressed while the take was starting.
        m_stopAfterStart = false;
        // Works here because the launcher has already cleared the starting flag and the state says
        // recording.
        stop();
    }
}

// The notice may be held until the take has ended (it would be in the
// picture), so it is worded to be true then as well.
void TakeSession::soundSourceLost(AudioMix::Source source) {
    if (!m_s.state.isRecording()) return;
    if (source == AudioMix::Source::mic) {
        const QString name = m_take && !m_take->microphoneLabel.isEmpty()
                                 ? QStringLiteral("\u201C%1\u201D").arg(m_take->microphoneLabel)
                                 : QStringLiteral("The microphone");
        m_s.notifier.send(QStringLiteral("Microphone Disconnected"),
                          QStringLiteral("%1 was disconnected during the recording. Its sound is missing from then "
                                         "until it was connected again; the rest was recorded.")
                              .arg(name),
                          false, false);
    } else {
        m_s.notifier.send(QStringLiteral("System Audio Lost"),
                          QStringLiteral("The sound output being recorded was removed during the recording. Its "
                                         "sound is missing from then until it came back; the rest was recorded."),
                          false, false);
    }
}

// Ignored unless a take is recording, so an error that arrives after the stop brings no second
// notice.
void TakeSession::runtimeFailure(const EngineError &error) {
    if (!m_s.state.isRecording()) return;
    logg(LogArea::recorder, QStringLiteral("recording interrupted — %1").arg(safeDescription(error)));
    m_s.notifier.send(QStringLiteral("Recording Interrupted"),
                      QStringLiteral("Capture stopped unexpectedly. Quibra will save anything recoverable."), false,
                      true);
    // An ordinary stop, so whatever was written takes the same way to the handoff as a normal
    // take.
    stop();
}

// Adds one to the time per tick. Paused ticks are skipped, so the time counts recorded seconds and
// not the time since the start.
void TakeSession::tick() {
    RecorderState &state = m_s.state;
    if (!state.isRecording() || state.isPaused()) return;
    state.setRecordingTime(state.recordingTime() + 1);
    // The disk is looked at when the time reaches 5, 10, 15 and so on; at 7, for example, it is
    // not.
    if (qint64(state.recordingTime()) % 5 == 0) stopIfDiskIsFull();
}

void TakeSession::stopIfDiskIsFull() {
    if (m_s.state.isRecording() && m_s.diskGuard.diskIsFull(m_s.settings.getSaveDirectory())) stop();
}

void TakeSession::togglePause() {
    RecorderState &state = m_s.state;
    if (!state.isRecording()) return;
    const qint64 now = nowMs();
    // A toggle too soon after the last accepted one is dropped. A dropped one does not move the
    // time mark, so repeated presses cannot extend the block.
    if (m_lastPauseToggle && now - *m_lastPauseToggle < qint64(kPauseDebounceSeconds * 1000)) return;
    m_lastPauseToggle = now;
    if (state.isPaused()) {
        m_s.engine.resume();
        state.setPaused(false);
        m_s.surroundings.resumed();
    } else {
        m_s.engine.pause();
        state.setPaused(true);
        m_s.surroundings.paused();
    }
}

// Safe to call in every state: it waits while a take is starting and does nothing when none is
// recording.
void TakeSession::stop() {
    RecorderState &state = m_s.state;
    if (state.isStartingRecording()) {
        logg(LogArea::recorder, QStringLiteral("stop while starting — stopping once the capture runs"));
        m_stopAfterStart = true;
        return;
    }
    if (!state.isRecording()) return;
    // Cleared before the engine is asked, so ticks, pause toggles, failures and further stops are
    // ignored while the file is being finished.
    state.setRecording(false);
    state.setPaused(false);
    m_s.overlays.hideRecordingBar();
    m_tick.stop();
    // Take and duration are copied into the completion, so it does not depend on members or state
    // that may change before it runs.
    const Take take = m_take.value_or(Take{});
    const int duration = int(state.recordingTime());
    m_recordingDisplayID.reset();
    m_s.surroundings.ended();
    // Stays true until stopped() runs; finishForQuit() reads it to know a file is still being
    // written.
    m_stopping = true;
    QPointer<TakeSession> self(this);
    m_s.engine.stopCapture([self, take, duration](const std::optional<EngineError> &error) {
        if (self) self->stopped(error, take, duration);
    });
}

void TakeSession::stopped(const std::optional<EngineError> &error, const Take &take, int duration) {
    m_stopping = false;
    m_s.state.setRecording(false);
    m_s.state.setRecorderOpen(false);
    if (m_hooks.closeRecorderPanel) m_hooks.closeRecorderPanel();
    // Without a file there is nothing to hand over. The path is reset just below, so one file
    // cannot be handed over twice.
    if (!m_outputFile) return;
    const QString file = *m_outputFile;
    m_outputFile.reset();
    m_take.reset();
    if (error) {
        // The engine reported that it could not finish the file, so the remains are removed rather
        // than left as a video that will not play.
        QFile::remove(file);
        logg(LogArea::recorder, QStringLiteral("recording could not be finalized — %1").arg(safeDescription(*error)));
        m_s.notifier.send(QStringLiteral("Recording Couldn't Be Saved"),
                          QStringLiteral("The video writer failed before it could create a playable file."), false,
                          true);
        return;
    }
    // The file as it is: an area take is not "1080p", and the clock (whole
    // seconds of the take's time) may be a second short of the file.
    PendingRecording finished{file, take.resolution, take.fps, duration};
    // Values read from the file win only when they are above zero. With a clock of 124 and a file
    // of 125 seconds, 125 is saved; if the file yields 0, 124 stays.
    const PendingRecording written = RecoveredTake::describe(file);
    if (written.fps > 0) finished.resolution = written.resolution;
    if (written.duration > 0) finished.duration = written.duration;
    if (m_quitting) {
        // No trim window is opened while quitting; the take goes to the vault at full length.
        m_s.handoff.finalize(finished, take.title);
    } else {
        m_s.handoff.takeFinished(finished, take.title);
    }
}

// Blocks the caller until the current take is saved or the timeout is over, while events still
// run. It covers a take that is starting, recording, already stopping, or waiting in the trim
// window.
void TakeSession::finishForQuit(int timeoutMs) {
    RecorderState &state = m_s.state;
    m_quitting = true;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // A start that succeeds turns into a stop within a single call, so the poll never sees a
        // gap between the two flags.
        const bool busy = state.isStartingRecording() || m_stopping;
        if (!busy || waited.elapsed() >= timeoutMs) loop.quit();
    });
    // A starting take cannot be stopped yet, so started() does it as soon as the engine answers.
    if (state.isStartingRecording()) m_stopAfterStart = true;
    if (state.isRecording()) {
        logg(LogArea::recorder, QStringLiteral("quit during a take — saving it first"));
        stop();
    }
    if (state.isStartingRecording() || m_stopping) {
        poll.start();
        // The engine answers on this thread, so a nested event loop is needed; a plain wait would
        // keep the completion from running.
        loop.exec();
        if (m_stopping)
            logg(LogArea::recorder, QStringLiteral("quit — the take did not finish in %1ms").arg(timeoutMs));
    }
    // A new take still in the trim window has no vault record yet, so it is saved untrimmed. A
    // re-trimmed video already has one and needs nothing.
    if (state.pendingRecording() && !m_s.handoff.isReTrimming()) m_s.handoff.useFullRecording();
    // The vault applies inserts on a later turn; run it before the index is flushed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// The frame noted at the start of the take comes first. Without one, the window currently chosen
// is used; a take of another scope gives none.
std::optional<QRect> TakeSession::recordedWindowFrame() const {
    if (m_take && m_take->scope != RecordingScope::window) return std::nullopt;
    if (m_take && m_take->windowFrame) return m_take->windowFrame;
    if (m_s.choices.scope() == RecordingScope::window && m_s.choices.selectedWindow())
        return m_s.choices.selectedWindow()->frame;
    return std::nullopt;
}

qint64 TakeSession::nowMs() const {
    if (m_hooks.nowMs) return m_hooks.nowMs();
    // Started on the first call and monotonic, so a change of the system time cannot upset the
    // pause debounce.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
