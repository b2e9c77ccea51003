#include "recording/session/RecorderManager.h"

#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "recording/session/DiskSpace.h"
#include "recording/session/DisplayTopology.h"
#include "recording/session/RecorderDisplays.h"
#include "platform/x11/MonitorLayout.h"
#include "recording/session/RecordingAreaPicker.h"
#include "recording/session/RecoveredTake.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/TakeEngine.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QUuid>

#include <unistd.h>

using RecorderDisplays::byName;

namespace {

constexpr auto kSystemAudioKey = "captureSystemAudio";

QString safeDescription(const EngineError &error) {
    return QStringLiteral("%1:%2").arg(error.domain).arg(error.code);
}

QString audioText(bool microphone, bool systemAudio) {
    if (microphone && systemAudio) return QStringLiteral("Mic + System audio");
    if (microphone) return QStringLiteral("Mic on");
    if (systemAudio) return QStringLiteral("System audio");
    return QStringLiteral("No audio");
}

}  // namespace

RecorderManager::RecorderManager(Services services, Hooks hooks, Timing timing, QObject *parent)
    : RecorderState(parent),
      m_s(services),
      m_hooks(std::move(hooks)),
      m_timing(timing),
      m_notices(services.notifier),
      m_diskGuard(services.notifier, m_hooks.freeBytes),
      m_handoff(TakeHandoff::Services{*this, services.settings, services.notifier, services.library, m_hooks.activate,
                                      m_hooks.frontTrimWindow}) {
    m_captureSystemAudio = m_s.settings.store().value(QLatin1String(kSystemAudioKey)).toBool();
    m_resolution = RecordingTargets::resolutionForDefault(m_s.settings.defaultResolution());
    m_fps = m_s.settings.defaultFps();
    m_tick.setInterval(m_timing.tickMs);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &RecorderManager::tick);

    // Monitors come and go through the screens Qt follows (RandR on X11).
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const auto changed = [this] { handleDisplayReconfiguration(); };
        const auto follow = [this, changed](QScreen *screen) {
            connect(screen, &QScreen::geometryChanged, this, changed);
        };
        for (QScreen *screen : QGuiApplication::screens()) follow(screen);
        connect(app, &QGuiApplication::screenAdded, this, [follow, changed](QScreen *screen) {
            follow(screen);
            changed();
        });
        connect(app, &QGuiApplication::screenRemoved, this, changed);
        connect(app, &QGuiApplication::primaryScreenChanged, this, changed);
    }
}

RecorderManager::~RecorderManager() = default;

// ---- Choices ----

void RecorderManager::setRecordingScope(RecordingScope scope) {
    if (m_scope == scope) return;
    m_scope = scope;
    Q_EMIT choicesChanged();
}

void RecorderManager::setSelectedDisplay(const std::optional<MonitorInfo> &display) {
    m_selectedDisplay = display;
    Q_EMIT choicesChanged();
}

void RecorderManager::setSelectedWindow(const std::optional<ClientWindow> &window) {
    m_selectedWindow = window;
    Q_EMIT choicesChanged();
}

void RecorderManager::setSelectedMicrophone(const std::optional<PulseSourceList::Source> &microphone) {
    m_selectedMicrophone = microphone;
    Q_EMIT choicesChanged();
}

void RecorderManager::setSelectedCamera(const std::optional<VideoDeviceProbe::CaptureDevice> &camera) {
    m_selectedCamera = camera;
    Q_EMIT choicesChanged();
}

void RecorderManager::setSelectedArea(const std::optional<QRect> &area, const std::optional<MonitorInfo> &display) {
    m_selectedArea = area;
    m_selectedAreaDisplay = display;
    Q_EMIT choicesChanged();
}

void RecorderManager::setCaptureSystemAudio(bool value) {
    m_captureSystemAudio = value;
    m_s.settings.store().setValue(QLatin1String(kSystemAudioKey), value);
    Q_EMIT choicesChanged();
}

void RecorderManager::setRecordingResolution(const QString &resolution) {
    m_resolution = resolution;
    Q_EMIT choicesChanged();
}

void RecorderManager::setRecordingFps(int fps) {
    m_fps = fps;
    Q_EMIT choicesChanged();
}

std::optional<QString> RecorderManager::selectedAreaLabel() const {
    return RecordingTargets::areaLabel(m_selectedArea, m_selectedAreaDisplay);
}

// ---- Discovery ----

template <typename Result>
void RecorderManager::discover(std::function<Result()> read, std::function<void(const Result &)> apply) {
    QPointer<RecorderManager> self(this);
    m_discovery.async([self, read = std::move(read), apply = std::move(apply)] {
        Result result = read();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, apply, result = std::move(result)] {
                if (self) apply(result);
            },
            Qt::QueuedConnection);
    });
}

void RecorderManager::refreshDevices() {
    refreshDisplays();
    refreshMicrophones();
    refreshCameras();
    refreshWindows();
}

void RecorderManager::refreshDisplays() {
    RecordingDevices *devices = &m_s.devices;
    discover<MonitorList>([devices] { return devices->displays(); },
                          [this](const MonitorList &displays) {
                              // An unreadable display changes nothing.
                              if (displays.isEmpty()) return;
                              m_displays = displays;
                              if (!m_selectedDisplay) m_selectedDisplay = MonitorLayout::primary(displays);
                              Q_EMIT devicesChanged();
                          });
}

void RecorderManager::refreshWindows() {
    RecordingDevices *devices = &m_s.devices;
    const qint64 ownPid = ::getpid();
    discover<QList<ClientWindow>>(
        [devices, ownPid] { return RecordingTargets::offeredWindows(devices->windows(), ownPid); },
        [this](const QList<ClientWindow> &windows) {
            m_windows = windows;
            std::optional<ClientWindow> kept;
            for (const ClientWindow &window : windows) {
                if (m_selectedWindow && window.id == m_selectedWindow->id) kept = window;
            }
            m_selectedWindow = kept ? kept : (windows.isEmpty() ? std::nullopt : std::optional(windows.first()));
            Q_EMIT devicesChanged();
        });
}

void RecorderManager::refreshMicrophones() {
    RecordingDevices *devices = &m_s.devices;
    discover<QList<PulseSourceList::Source>>([devices] { return devices->microphones(); },
                                             [this](const QList<PulseSourceList::Source> &microphones) {
                                                 m_microphones = microphones;
                                                 if (!m_selectedMicrophone && !microphones.isEmpty()) {
                                                     m_selectedMicrophone = microphones.first();
                                                 }
                                                 Q_EMIT devicesChanged();
                                             });
}

void RecorderManager::refreshCameras() {
    RecordingDevices *devices = &m_s.devices;
    discover<QList<VideoDeviceProbe::CaptureDevice>>([devices] { return devices->cameras(); },
                                                     [this](const QList<VideoDeviceProbe::CaptureDevice> &cameras) {
                                                         m_cameras = cameras;
                                                         // An unplugged camera is let go; none is ever chosen by
                                                         // default.
                                                         if (m_selectedCamera && !cameras.contains(*m_selectedCamera))
                                                             m_selectedCamera.reset();
                                                         Q_EMIT devicesChanged();
                                                     });
}

void RecorderManager::selectRecordingArea() {
    QPointer<RecorderManager> self(this);
    m_s.areaPicker.pick(kAreaHint, [self](std::optional<QRect> area) {
        if (!self || !area) return;  // cancelled: the earlier area stays
        std::optional<MonitorInfo> display = RecordingTargets::displayForArea(*area, self->m_displays);
        if (!display) display = self->m_selectedAreaDisplay;
        if (!display) display = self->m_selectedDisplay;
        self->setSelectedArea(area, display);
    });
}

void RecorderManager::updateWebcamBubble() {
    const bool granted = !m_hooks.cameraGranted || m_hooks.cameraGranted();
    if (m_scope != RecordingScope::window && m_selectedCamera && granted) {
        m_s.overlays.showWebcamBubble(*m_selectedCamera);
    } else {
        m_s.overlays.hideWebcamBubble();
    }
}

void RecorderManager::dismissWebcamBubbleIfIdle() {
    if (!isRecording()) m_s.overlays.hideWebcamBubble();
}

// ---- Start ----

void RecorderManager::requestStartRecording() {
    if (isRecording() || isStartingRecording()) return;
    if (m_hooks.refreshPermissions) m_hooks.refreshPermissions();
    if (m_hooks.screenRecordingGranted && !m_hooks.screenRecordingGranted()) {
        logg(LogArea::recorder, QStringLiteral("recording blocked — Screen Recording not granted"));
        if (m_hooks.openOnboarding) m_hooks.openOnboarding();
        return;
    }
    m_requestTitle = m_hooks.snapshotTitle ? m_hooks.snapshotTitle() : std::nullopt;
    if (m_scope == RecordingScope::area && !m_selectedArea) {
        selectRecordingArea();
        return;
    }
    if (!hasRoomToRecord()) return;
    const StartChoices choices{m_selectedDisplay, m_selectedMicrophone, m_resolution, m_fps};
    if (m_s.settings.autoDND() && m_hooks.prepareFocusStatus) {
        QPointer<RecorderManager> self(this);
        m_hooks.prepareFocusStatus([self, choices] {
            if (self) self->continueStart(choices);
        });
        return;
    }
    continueStart(choices);
}

void RecorderManager::continueStart(const StartChoices &choices) {
    setRecorderOpen(false);
    closeRecorderPanel();
    const int seconds = m_s.settings.recordingCountdown();
    if (seconds < 1) {
        startRecording(choices);
        return;
    }
    QPointer<RecorderManager> self(this);
    QTimer::singleShot(m_timing.countdownDelayMs, this, [self, seconds, choices] {
        if (!self) return;
        self->m_s.overlays.runCountdown(seconds, [self, choices] {
            if (self) self->startRecording(choices);
        });
    });
}

void RecorderManager::startRecording(const StartChoices &choices) {
    if (isRecording() || isStartingRecording()) return;
    setStartingRecording(true);
    if (m_scope != RecordingScope::window && !choices.display) {
        setStartingRecording(false);
        m_notices.send(QStringLiteral("Recording Failed"), QStringLiteral("No display is available to record."), false,
                       true);
        return;
    }
    std::optional<QString> title = m_hooks.snapshotTitle ? m_hooks.snapshotTitle() : std::nullopt;
    m_take = Take{choices.resolution, choices.fps, title ? title : m_requestTitle, m_scope};
    const QString output =
        QDir(m_s.settings.getSaveDirectory())
            .filePath(QStringLiteral("snip-%1.mp4").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()));
    m_currentOutputURL = output;
    m_s.overlays.showRecordingBar();

    // The targets as they are now: a monitor or window chosen a while ago
    // may have moved or gone.
    RecordingDevices *devices = &m_s.devices;
    const bool wantsWindows = m_scope == RecordingScope::window;
    struct Targets {
        MonitorList displays;
        QList<ClientWindow> windows;
    };
    discover<Targets>(
        [devices, wantsWindows] {
            return Targets{devices->displays(), wantsWindows ? devices->windows() : QList<ClientWindow>()};
        },
        [this, choices](const Targets &targets) { startWithTargets(choices, targets.displays, targets.windows); });
}

void RecorderManager::failStart(const QString &body) {
    setStartingRecording(false);
    m_stopAfterStart = false;
    m_currentOutputURL.reset();
    m_take.reset();
    m_s.overlays.hideRecordingBar();
    m_notices.send(QStringLiteral("Recording Failed"), body, false, true);
}

void RecorderManager::startWithTargets(const StartChoices &choices, const MonitorList &displays,
                                       const QList<ClientWindow> &windows) {
    if (displays.isEmpty()) {
        logg(LogArea::recorder, QStringLiteral("capture targets unavailable — X11:0"));
        failStart(QStringLiteral("Couldn't read the available capture targets. Please try again."));
        return;
    }
    TargetChoices current;
    current.availableDisplays = displays;
    current.selectedArea = m_selectedArea;
    current.selectedAreaDisplay =
        byName(displays, m_selectedAreaDisplay ? std::optional(m_selectedAreaDisplay->name) : std::nullopt);
    for (const ClientWindow &window : windows) {
        if (m_selectedWindow && window.id == m_selectedWindow->id) current.selectedWindow = window;
    }
    const std::optional<MonitorInfo> display =
        byName(displays, choices.display ? std::optional(choices.display->name) : std::nullopt);
    const std::optional<TakeTarget> target =
        RecordingTargets::makeCaptureTarget(m_scope, display, choices.resolution, current);
    if (!target) {
        logg(LogArea::recorder,
             QStringLiteral("no valid capture target for %1 scope").arg(RecordingScopes::rawValue(m_scope)));
        failStart(
            QStringLiteral("Couldn't find a %1 to record. Please try again.").arg(RecordingScopes::rawValue(m_scope)));
        return;
    }
    const bool micGranted = choices.microphone && (!m_hooks.microphoneGranted || m_hooks.microphoneGranted());
    RecordingRequest request;
    request.target = target->target;
    request.microphone = micGranted ? choices.microphone->name : QString();
    request.captureSystemAudio = m_captureSystemAudio;
    request.outputFile = *m_currentOutputURL;
    request.width = target->size.width();
    request.height = target->size.height();
    request.fps = choices.fps;
    request.showCursor = m_s.settings.showCursorInRecording();
    QPointer<RecorderManager> self(this);
    m_s.engine.startCapture(
        request,
        [self, target = *target](const std::optional<EngineError> &error, const RecordingStartReport &report) {
            if (self) self->onStarted(error, report, target);
        },
        [self](const EngineError &error) {
            if (self) self->onRuntimeFailure(error);
        });
}

void RecorderManager::onStarted(const std::optional<EngineError> &error, const RecordingStartReport &report,
                                const TakeTarget &target) {
    setStartingRecording(false);
    if (error) {
        logg(LogArea::recorder, QStringLiteral("recording did not start — %1").arg(safeDescription(*error)));
        failStart(QStringLiteral("The capture couldn't start. Please try again."));
        return;
    }
    logg(LogArea::recorder, QStringLiteral("recording started — %1 %2×%3 at %4 fps")
                                .arg(RecordingScopes::rawValue(m_take->scope))
                                .arg(report.outputSize.width())
                                .arg(report.outputSize.height())
                                .arg(m_take->fps));
    m_recordingDisplayID = target.displayID;
    m_recordingUsesOverlays = m_take->scope != RecordingScope::window;
    m_recordingUsedAutoDND = m_s.settings.autoDND();
    m_lastPauseToggle.reset();
    setRecording(true);
    setRecordingTime(0);
    if (m_recordingUsesOverlays) {
        updateWebcamBubble();
        m_s.overlays.startClickMonitoring();
    } else {
        m_s.overlays.hideWebcamBubble();
    }
    if (m_recordingUsedAutoDND && m_hooks.beginDoNotDisturb) m_hooks.beginDoNotDisturb();
    // A notice on screen now would be in the picture: it goes out when the
    // take has ended.
    m_notices.hold();
    m_notices.send(QStringLiteral("Recording Started"),
                   QStringLiteral("%1 · %2 fps · %3")
                       .arg(target.label)
                       .arg(m_take->fps)
                       .arg(audioText(report.microphoneRecorded, report.systemAudioRecorded)),
                   false, false);
    if (m_timing.tickMs > 0) m_tick.start();  // 0: the owner drives tick()
    if (m_stopAfterStart) {
        // Stop was pressed while the take was starting.
        m_stopAfterStart = false;
        stopRecording();
    }
}

void RecorderManager::onRuntimeFailure(const EngineError &error) {
    if (!isRecording()) return;
    logg(LogArea::recorder, QStringLiteral("recording interrupted — %1").arg(safeDescription(error)));
    m_notices.send(QStringLiteral("Recording Interrupted"),
                   QStringLiteral("Capture stopped unexpectedly. Quibra will save anything recoverable."), false, true);
    stopRecording();
}

// ---- Running ----

void RecorderManager::tick() {
    if (!isRecording() || isPaused()) return;
    setRecordingTime(recordingTime() + 1);
    if (qint64(recordingTime()) % 5 == 0) stopIfDiskIsFull();
}

void RecorderManager::togglePause() {
    if (!isRecording()) return;
    const qint64 now = nowMs();
    if (m_lastPauseToggle && now - *m_lastPauseToggle < qint64(kPauseDebounceSeconds * 1000)) return;
    m_lastPauseToggle = now;
    if (isPaused()) {
        m_s.engine.resume();
        setPaused(false);
        if (m_recordingUsesOverlays) {
            m_s.overlays.startClickMonitoring();
            updateWebcamBubble();
        }
    } else {
        m_s.engine.pause();
        setPaused(true);
        if (m_recordingUsesOverlays) {
            m_s.overlays.stopClickMonitoring();
            m_s.overlays.hideWebcamBubble();
        }
    }
}

// ---- Stop ----

void RecorderManager::stopRecording() {
    if (isStartingRecording()) {
        logg(LogArea::recorder, QStringLiteral("stop while starting — stopping once the capture runs"));
        m_stopAfterStart = true;
        return;
    }
    if (!isRecording()) return;
    setRecording(false);
    setPaused(false);
    m_s.overlays.hideRecordingBar();
    m_tick.stop();
    const Take take = m_take.value_or(Take{});
    const int duration = int(recordingTime());
    m_recordingDisplayID.reset();
    if (m_recordingUsedAutoDND && m_hooks.endDoNotDisturb) m_hooks.endDoNotDisturb();
    m_recordingUsedAutoDND = false;
    if (m_recordingUsesOverlays) m_s.overlays.stopClickMonitoring();
    m_recordingUsesOverlays = false;
    m_s.overlays.hideWebcamBubble();
    m_stopping = true;
    QPointer<RecorderManager> self(this);
    m_s.engine.stopCapture([self, take, duration](const std::optional<EngineError> &error) {
        if (self) self->onStopped(error, take, duration);
    });
}

void RecorderManager::onStopped(const std::optional<EngineError> &error, const Take &take, int duration) {
    m_stopping = false;
    m_notices.release();
    setRecording(false);
    setRecorderOpen(false);
    closeRecorderPanel();
    if (!m_currentOutputURL) return;
    const QString file = *m_currentOutputURL;
    m_currentOutputURL.reset();
    m_take.reset();
    if (error) {
        QFile::remove(file);
        logg(LogArea::recorder, QStringLiteral("recording could not be finalized — %1").arg(safeDescription(*error)));
        m_notices.send(QStringLiteral("Recording Couldn't Be Saved"),
                       QStringLiteral("The video writer failed before it could create a playable file."), false, true);
        return;
    }
    const PendingRecording finished{file, take.resolution, take.fps, duration};
    if (m_quitting) {
        m_handoff.finalize(finished, take.title);
    } else {
        m_handoff.takeFinished(finished, take.title);
    }
}

void RecorderManager::adoptRecoveredTakes(const QStringList &files) {
    for (const QString &file : files) m_handoff.adoptRecovered(RecoveredTake::describe(file));
}

void RecorderManager::finishForQuit(int timeoutMs) {
    m_quitting = true;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const bool busy = isStartingRecording() || m_stopping;
        if (!busy || waited.elapsed() >= timeoutMs) loop.quit();
    });
    if (isStartingRecording()) m_stopAfterStart = true;
    if (isRecording()) {
        logg(LogArea::recorder, QStringLiteral("quit during a take — saving it first"));
        stopRecording();
    }
    if (isStartingRecording() || m_stopping) {
        poll.start();
        loop.exec();
        if (m_stopping)
            logg(LogArea::recorder, QStringLiteral("quit — the take did not finish in %1ms").arg(timeoutMs));
    }
    if (pendingRecording() && !isReTrimming()) m_handoff.useFullRecording();
    // The vault applies inserts on a later turn; run it before the index is flushed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// ---- Guards ----

qint64 RecorderManager::nowMs() const {
    if (m_hooks.nowMs) return m_hooks.nowMs();
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void RecorderManager::closeRecorderPanel() {
    if (m_hooks.closeRecorderPanel) m_hooks.closeRecorderPanel();
}
