/*
 * Connects a recording session to its countdown, click animations, webcam bubble and recording
 * bar, mostly by forwarding calls. The first three managers are built in the constructor and share
 * the services passed in, while the bar's controller waits for the first request because it needs
 * a recorder. forDesktop builds the real services and hands their ownership to the object that
 * refers to them. Regions from the recorder are converted from root pixels to Qt coordinates
 * before they are used.
 */
#include "recording/overlays/SessionRecordingOverlays.h"

#include "capture/DelayedTaskScheduler.h"
#include "core/SettingsModel.h"
#include "platform/ClickSource.h"
#include "recording/overlays/EscapeKeyGrab.h"
#include "recording/overlays/QtCameraFeed.h"
#include "recording/overlays/ClickAnimationManager.h"
#include "recording/overlays/CountdownOverlayManager.h"
#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/RecordingBarController.h"
#include "recording/overlays/RecordingBarWindow.h"
#include "recording/overlays/WebcamBubbleController.h"
#include "recording/session/RecorderManager.h"
#include "support/AppLog.h"

#include <QGuiApplication>

// The managers are given services held elsewhere, such as the scheduler and the camera feed, which
// must stay alive as long as this object uses them.
SessionRecordingOverlays::SessionRecordingOverlays(Services services) : m_s(std::move(services)) {
    m_countdown = std::make_unique<CountdownOverlayManager>(
        CountdownOverlayManager::Services{m_s.scheduler, m_s.escape, m_s.compositing, {}});
    m_clicks = std::make_unique<ClickAnimationManager>(
        ClickAnimationManager::Services{m_s.settings, m_s.clicks, m_s.scheduler, m_s.compositing});
    m_bubble = std::make_unique<WebcamBubbleController>(
        WebcamBubbleController::Services{m_s.settings.store(), m_s.camera, m_s.cameraAuthorized, m_s.compositing, {}});
}

SessionRecordingOverlays::~SessionRecordingOverlays() = default;

// `clicks` must not be null, because it is dereferenced below. `hotKeys` may be null, and then the
// countdown gets a null Esc grab.
std::unique_ptr<SessionRecordingOverlays> SessionRecordingOverlays::forDesktop(
    SettingsModel &settings, GlobalHotKeyManager *hotKeys, std::unique_ptr<ClickSource> clicks,
    std::function<bool()> cameraAuthorized, std::function<RecorderManager *()> recorder) {
    struct Parts {
        TimerTaskScheduler scheduler;
        std::unique_ptr<ClickSource> clicks;
        QtCameraFeed camera;
        std::unique_ptr<HotKeyEscapeGrab> escape;
    };
    // The parts live on the heap so that their addresses stay the same when ownership moves into
    // the overlays; the references put into Services below depend on that.
    auto parts = std::make_shared<Parts>();
    if (hotKeys) parts->escape = std::make_unique<HotKeyEscapeGrab>(*hotKeys);
    parts->clicks = std::move(clicks);
    auto overlays = std::make_unique<SessionRecordingOverlays>(Services{settings,
                                                                        parts->scheduler,
                                                                        *parts->clicks,
                                                                        parts->camera,
                                                                        parts->escape.get(),
                                                                        std::move(cameraAuthorized),
                                                                        std::move(recorder),
                                                                        {}});
    // Without this hand-over the parts would be destroyed on return, leaving the managers with
    // dangling references.
    overlays->m_parts = std::move(parts);
    return overlays;
}

// Yields nothing for a window take, and also when the display or area that the scope calls for is
// not set. On a screen at the origin with ratio 2, an area at (200, 100) of 400 × 300 becomes
// (100, 50) of 200 × 150.
std::optional<QRect> SessionRecordingOverlays::recordedRegion(RecordingScope scope,
                                                              const std::optional<MonitorInfo> &display,
                                                              const std::optional<QRect> &area,
                                                              const QList<OverlayGeometry::ScreenScale> &screens) {
    switch (scope) {
        case RecordingScope::screen:
            if (display) return OverlayGeometry::fromRootPixels(display->geometry, screens);
            break;
        case RecordingScope::area:
            if (area) return OverlayGeometry::fromRootPixels(*area, screens);
            break;
        case RecordingScope::window:
            break;
    }
    return std::nullopt;
}

// Differs from recordedRegion in window takes, where the window's frame counts if it is known and
// not empty. The bar's placement uses recordedRegion instead, so a recorded window does not push
// the bar aside.
std::optional<QRect> SessionRecordingOverlays::regionToKeepClear(RecordingScope scope,
                                                                 const std::optional<MonitorInfo> &display,
                                                                 const std::optional<QRect> &area,
                                                                 const std::optional<QRect> &windowFrame,
                                                                 const QList<OverlayGeometry::ScreenScale> &screens) {
    if (scope != RecordingScope::window) return recordedRegion(scope, display, area, screens);
    if (windowFrame && !windowFrame->isEmpty()) return OverlayGeometry::fromRootPixels(*windowFrame, screens);
    return std::nullopt;
}

QList<QRect> SessionRecordingOverlays::keepClear() const {
    RecorderManager *recorder = m_s.recorder ? m_s.recorder() : nullptr;
    // The countdown is tested as well as the recorder's own states, so the regions are already
    // reported while the numbers run. Outside a take the list is empty, even if a display or area
    // is still selected.
    if (!recorder || !(recorder->isRecording() || recorder->isStartingRecording() || m_countdown->isRunning()))
        return {};
    QList<QRect> regions;
    if (const auto region =
            regionToKeepClear(recorder->recordingScope(), recorder->selectedDisplay(), recorder->selectedArea(),
                              recorder->recordedWindowFrame(), OverlayGeometry::qtScreenScales())) {
        regions.append(*region);
    }
    // The bar may have no controller yet, or a controller without a window after hiding, so each
    // is checked in turn. The whole window frame is added, including any room for the shadow
    // around the body.
    if (m_bar && m_bar->window() && m_bar->window()->isVisible()) regions.append(m_bar->window()->frameGeometry());
    return regions;
}

bool SessionRecordingOverlays::isCountingDown() const {
    return m_countdown->isRunning();
}

void SessionRecordingOverlays::onCountingDownChanged(std::function<void()> changed) {
    // The countdown manager is both sender and context, so the connection ends with it. Each call
    // adds another listener and leaves earlier ones in place; whatever `changed` captures must
    // live as long as the manager.
    QObject::connect(m_countdown.get(), &CountdownOverlayManager::runningChanged, m_countdown.get(),
                     [changed = std::move(changed)] {
                         if (changed) changed();
                     });
}

void SessionRecordingOverlays::runCountdown(int seconds, std::function<void()> completion) {
    m_countdown->run(seconds, std::move(completion));
}

bool SessionRecordingOverlays::cancelCountdown() {
    return m_countdown->cancel(QStringLiteral("the take cannot start"));
}

void SessionRecordingOverlays::showRecordingBar() {
    // The recorder is asked for at each showing, since the provider may be empty, return null or
    // return a different recorder from last time.
    RecorderManager *recorder = m_s.recorder ? m_s.recorder() : nullptr;
    if (!recorder) {
        logg(LogArea::recorder, QStringLiteral("recording bar unavailable — no recorder"));
        return;
    }
    // A controller is tied to one recorder by reference, so a different recorder needs a new
    // controller. Resetting the old one first also deletes its window, so two bars are never up
    // together.
    if (!m_bar || m_barRecorder != recorder) {
        m_bar.reset();
        m_barRecorder = recorder;
        RecordingBarController::Services services{*recorder, {}, {}, m_s.compositing};
        // The lambda keeps a plain pointer and reads the scope, display and area when the
        // controller makes a window, not here. A reused controller therefore picks up the
        // selection of the current take, provided the recorder is still alive.
        services.recordedRegion = [recorder] {
            return recordedRegion(recorder->recordingScope(), recorder->selectedDisplay(), recorder->selectedArea(),
                                  OverlayGeometry::qtScreenScales());
        };
        m_bar = std::make_unique<RecordingBarController>(std::move(services));
    }
    m_bar->show();
}

void SessionRecordingOverlays::hideRecordingBar() {
    // The controller is kept after hiding; the next showing with the same recorder reuses it, but
    // with a new window that is placed afresh.
    if (m_bar) m_bar->hide();
}

void SessionRecordingOverlays::startClickMonitoring() {
    m_clicks->startMonitoring();
}

void SessionRecordingOverlays::stopClickMonitoring() {
    m_clicks->stopMonitoring();
}

void SessionRecordingOverlays::showWebcamBubble(const VideoDeviceProbe::CaptureDevice &camera) {
    m_bubble->show(camera);
}

void SessionRecordingOverlays::hideWebcamBubble() {
    m_bubble->hide();
}
