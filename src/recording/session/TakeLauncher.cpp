/*
 * Carries a start request through permission and disk checks, a countdown, a fresh look at the
 * targets and the engine's start. Each step calls the next directly or from a callback, and the
 * callbacks hold QPointers, so a late answer to a destroyed object does nothing. Resolution, frame
 * rate, microphone and display are copied once into TakeStartChoices and travel along, while the
 * scope, area and window are read from RecorderChoices again at later steps. TakeSession is
 * prepared before the engine is asked, then either takes over through started() or is reset
 * through fail().
 */
#include "recording/session/TakeLauncher.h"

#include "core/ScreenSharingNotice.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "recording/session/DiskGuard.h"
#include "recording/session/RecorderDisplays.h"
#include "recording/session/RecorderState.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/RecordingTargets.h"
#include "recording/session/TakeEngine.h"
#include "recording/session/TakeSession.h"
#include "support/AppLog.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QUuid>

using RecorderDisplays::byName;

TakeLauncher::TakeLauncher(Services services, Hooks hooks, int countdownDelayMs, QObject *parent)
    : QObject(parent), m_s(services), m_hooks(std::move(hooks)), m_countdownDelayMs(countdownDelayMs) {}

void TakeLauncher::request() {
    const RecorderState &state = m_s.state;
    if (state.isRecording() || state.isStartingRecording()) return;
    if (m_hooks.refreshPermissions) m_hooks.refreshPermissions();
    if (m_hooks.screenRecordingGranted && !m_hooks.screenRecordingGranted()) {
        logg(LogArea::recorder, QStringLiteral("recording blocked — Screen Recording not granted"));
        if (m_hooks.openOnboarding) m_hooks.openOnboarding();
        return;
    }
    // A fallback: start() asks again after the countdown and uses this title only when that yields
    // none.
    m_requestTitle = m_hooks.snapshotTitle ? m_hooks.snapshotTitle() : std::nullopt;
    if (m_s.choices.scope() == RecordingScope::area && !m_s.choices.selectedArea()) {
        // There is nothing to record without an area, so this request ends in the picker and
        // starts no take.
        m_s.choices.pickArea();
        return;
    }
    // The width is an estimate, since the real size is known only once startWithTargets has
    // resolved the target.
    if (!m_s.diskGuard.hasRoomToRecord(m_s.settings.getSaveDirectory(), m_s.choices.estimatedRecordingWidth())) return;
    // Copied here so that changing the resolution, frame rate, microphone or display during the
    // countdown does not alter this take.
    const TakeStartChoices choices = m_s.choices.startChoices();
    if (m_s.settings.autoDND() && m_hooks.prepareFocusStatus) {
        QPointer<TakeLauncher> self(this);
        // The countdown waits for the hook to call back, which may be after this method has
        // returned.
        m_hooks.prepareFocusStatus([self, choices] {
            if (self) self->countDown(choices);
        });
        return;
    }
    countDown(choices);
}

void TakeLauncher::countDown(const TakeStartChoices &choices) {
    m_s.state.setRecorderOpen(false);
    if (m_hooks.closeRecorderPanel) m_hooks.closeRecorderPanel();
    const int seconds = m_s.settings.recordingCountdown();
    // Zero or a negative setting starts at once, with no priming; the engine then opens its
    // streams as part of the start itself.
    if (seconds < 1) {
        start(choices);
        return;
    }
    // The output's sound flows by the time the countdown ends, and the
    // screen's stream is open (a desktop's screen cast takes most of a
    // second to start), on the target the choices name now; a take whose
    // target turns out otherwise opens its own.
    // A desktop that will not share the screen ends the countdown with its
    // notice: counting on to a take that cannot start tells the user nothing.
    if (m_s.choices.captureSystemAudio()) m_s.engine.primeSystemAudio();
    // When no target can be worked out now, the screen is simply not primed and start() looks
    // again. The callback's result tells the engine whether this refusal was reported here.
    QPointer<TakeLauncher> self(this);
    if (const auto target = targetFor(choices, m_s.choices.displays(), m_s.choices.windows()))
        m_s.engine.primeScreen(target->target, m_s.settings.showCursorInRecording(),
                               [self](const EngineError &error) { return self && self->primeFailed(error); });
    // Priming has already begun, so this delay adds to the time the streams have to open.
    QTimer::singleShot(m_countdownDelayMs, this, [self, seconds, choices] {
        if (!self) return;
        self->m_s.overlays.runCountdown(seconds, [self, choices] {
            if (self) self->start(choices);
        });
    });
}

// The order of the checks matters: cancelCountdown comes last, so it is not called once a take is
// starting or running.
bool TakeLauncher::primeFailed(const EngineError &error) {
    // Once the last second has passed the take's own start reports it.
    if (m_s.state.isRecording() || m_s.state.isStartingRecording() || !m_s.overlays.cancelCountdown()) return false;
    logg(LogArea::recorder, QStringLiteral("recording did not start — %1:%2").arg(error.domain).arg(error.code));
    // The session is not prepared yet at this point; fail() copes, as abandon() only resets its
    // members.
    fail(ScreenSharingNotice::body(ScreenSharingNotice::Failure(error.code)));
    return true;
}

void TakeLauncher::start(const TakeStartChoices &choices) {
    RecorderState &state = m_s.state;
    // Checked again although request() did so, because the countdown has passed since then and
    // start() can also be called directly.
    if (state.isRecording() || state.isStartingRecording()) return;
    // Set before the asynchronous steps below, so a second start is turned away and a stop pressed
    // meanwhile is remembered by TakeSession.
    state.setStartingRecording(true);
    // Where the desktop is asked for the screen (a portal, which may show
    // a dialog or be slow), the bar says so until the take runs.
    state.setAwaitingDesktop(m_hooks.desktopSharesScreen && m_hooks.desktopSharesScreen());
    const RecordingScope scope = m_s.choices.scope();
    // A window take finds its target by window, so it may go on without a chosen display.
    if (scope != RecordingScope::window && !choices.display) {
        state.setStartingRecording(false);
        m_s.notifier.send(QStringLiteral("Recording Failed"), QStringLiteral("No display is available to record."),
                          false, true);
        return;
    }
    std::optional<QString> title = m_hooks.snapshotTitle ? m_hooks.snapshotTitle() : std::nullopt;
    // A fresh UUID in each name keeps takes in the same folder from overwriting one another.
    const QString output =
        QDir(m_s.settings.getSaveDirectory())
            .filePath(QStringLiteral("snip-%1.mp4").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()));
    // The session must know the take and its file before the targets arrive: startWithTargets
    // reads the path back from it and adds the window frame, which is still empty here.
    m_s.session.prepare(
        TakeSession::Take{choices.resolution, choices.fps, title ? title : m_requestTitle, scope, std::nullopt,
                          choices.microphone ? choices.microphone->description : QString()},
        output);
    m_s.overlays.showRecordingBar();
    QPointer<TakeLauncher> self(this);
    // Read anew, since a monitor may have been unplugged or a window moved or closed since the
    // choices were made.
    m_s.discovery.readTargets(scope == RecordingScope::window,
                              [self, choices](const RecorderDiscovery::Targets &targets) {
                                  if (self) self->startWithTargets(choices, targets);
                              });
}

// Undoes a start at whatever step it broke off: both flags, the prepared take and the bar go
// before the notice is sent. Clearing the starting flag is what lets the next request through.
void TakeLauncher::fail(const QString &body) {
    m_s.state.setStartingRecording(false);
    m_s.state.setAwaitingDesktop(false);
    m_s.session.abandon();
    m_s.overlays.hideRecordingBar();
    m_s.notifier.send(QStringLiteral("Recording Failed"), body, false, true);
}

void TakeLauncher::startWithTargets(const TakeStartChoices &choices, const RecorderDiscovery::Targets &targets) {
    const MonitorList &displays = targets.displays;
    if (displays.isEmpty()) {
        logg(LogArea::recorder, QStringLiteral("capture targets unavailable — X11:0"));
        fail(QStringLiteral("Couldn't read the available capture targets. Please try again."));
        return;
    }
    const RecorderChoices &chosen = m_s.choices;
    // Notes where the window is now, not where it was when chosen. The session uses this frame
    // only for a window take, so other scopes are unaffected.
    for (const ClientWindow &window : targets.windows) {
        if (chosen.selectedWindow() && window.id == chosen.selectedWindow()->id)
            m_s.session.noteWindowFrame(window.frame);
    }
    const std::optional<TakeTarget> target = targetFor(choices, displays, targets.windows);
    if (!target) {
        const QString scope = RecordingScopes::rawValue(chosen.scope());
        logg(LogArea::recorder, QStringLiteral("no valid capture target for %1 scope").arg(scope));
        fail(QStringLiteral("Couldn't find a %1 to record. Please try again.").arg(scope));
        return;
    }
    // A microphone without permission does not stop the take; it is left out and the recording
    // goes on. The start notice goes by the engine's report.
    const bool micGranted = choices.microphone && (!m_hooks.microphoneGranted || m_hooks.microphoneGranted());
    RecordingRequest request;
    request.target = target->target;
    request.microphone = micGranted ? choices.microphone->name : QString();
    request.captureSystemAudio = chosen.captureSystemAudio();
    // The same path the session keeps, so the file the engine writes is the one handed over after
    // the stop.
    request.outputFile = m_s.session.outputFile().value_or(QString());
    // The size comes from the resolved target, not directly from the chosen resolution.
    request.width = target->size.width();
    request.height = target->size.height();
    request.fps = choices.fps;
    request.showCursor = m_s.settings.showCursorInRecording();
    QPointer<TakeLauncher> self(this);
    QPointer<TakeSession> session(&m_s.session);
    // The start answer belongs to the launcher, but a failure while running belongs to the
    // session, so each callback guards its own receiver. The target is copied in because the local
    // one is gone by then.
    m_s.engine.startCapture(
        request,
        [self, target = *target](const std::optional<EngineError> &error, const RecordingStartReport &report) {
            if (self) self->engineAnswered(error, report, target);
        },
        [session](const EngineError &error) {
            if (session) session->runtimeFailure(error);
        });
}

// Serves both the priming and the real start. They pass different lists, so the two results can
// differ when something changed during the countdown.
std::optional<TakeTarget> TakeLauncher::targetFor(const TakeStartChoices &choices, const MonitorList &displays,
                                                  const QList<ClientWindow> &windows) const {
    const RecorderChoices &chosen = m_s.choices;
    TargetChoices current;
    current.availableDisplays = displays;
    current.selectedArea = chosen.selectedArea();
    // Looked up by name so that the geometry comes from the given list and not from the copy kept
    // with the choice.
    current.selectedAreaDisplay = byName(
        displays, chosen.selectedAreaDisplay() ? std::optional(chosen.selectedAreaDisplay()->name) : std::nullopt);
    // Matched by id and copied from the list, which gives the current frame. A window that has
    // closed leaves the selection empty.
    for (const ClientWindow &window : windows) {
        if (chosen.selectedWindow() && window.id == chosen.selectedWindow()->id) current.selectedWindow = window;
    }
    const std::optional<MonitorInfo> display =
        byName(displays, choices.display ? std::optional(choices.display->name) : std::nullopt);
    return RecordingTargets::makeCaptureTarget(chosen.scope(), display, choices.resolution, current);
}

void TakeLauncher::engineAnswered(const std::optional<EngineError> &error, const RecordingStartReport &report,
                                  const TakeTarget &target) {
    // Must be cleared before started(): when a stop is waiting, started() calls stop(), which
    // would only postpone itself again while this flag is set.
    m_s.state.setStartingRecording(false);
    m_s.state.setAwaitingDesktop(false);
    if (error) {
        logg(LogArea::recorder, QStringLiteral("recording did not start — %1:%2").arg(error->domain).arg(error->code));
        // The desktop's screen sharing failed or was declined: that, not a
        // vague retry, is what the user needs to hear.
        if (error->domain == ScreenSharingNotice::kDomain) {
            // The code is read as a sharing failure only after the domain matched, since a code
            // has meaning only within its own domain.
            fail(ScreenSharingNotice::body(ScreenSharingNotice::Failure(error->code)));
            return;
        }
        fail(QStringLiteral("The capture couldn't start. Please try again."));
        return;
    }
    m_s.session.started(report, target);
}
