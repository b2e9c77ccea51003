#include "recording/overlays/SessionRecordingOverlays.h"

#include "capture/DelayedTaskScheduler.h"
#include "core/SettingsModel.h"
#include "platform/x11/X11ClickMonitor.h"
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

SessionRecordingOverlays::SessionRecordingOverlays(Services services) : m_s(std::move(services)) {
    m_countdown = std::make_unique<CountdownOverlayManager>(
        CountdownOverlayManager::Services{m_s.scheduler, m_s.escape, m_s.compositing, {}});
    m_clicks = std::make_unique<ClickAnimationManager>(
        ClickAnimationManager::Services{m_s.settings, m_s.clicks, m_s.scheduler, m_s.compositing});
    m_bubble = std::make_unique<WebcamBubbleController>(
        WebcamBubbleController::Services{m_s.settings.store(), m_s.camera, m_s.cameraAuthorized, m_s.compositing, {}});
}

SessionRecordingOverlays::~SessionRecordingOverlays() = default;

std::unique_ptr<SessionRecordingOverlays> SessionRecordingOverlays::forDesktop(
    SettingsModel &settings, GlobalHotKeyManager *hotKeys, std::function<bool()> cameraAuthorized,
    std::function<RecorderManager *()> recorder) {
    struct Parts {
        TimerTaskScheduler scheduler;
        X11ClickMonitor clicks;
        QtCameraFeed camera;
        std::unique_ptr<HotKeyEscapeGrab> escape;
    };
    auto parts = std::make_shared<Parts>();
    if (hotKeys) parts->escape = std::make_unique<HotKeyEscapeGrab>(*hotKeys);
    if (!parts->clicks.isAvailable())
        logg(LogArea::recorder,
             QStringLiteral("click animations unavailable — %1").arg(parts->clicks.unavailableReason()));
    auto overlays = std::make_unique<SessionRecordingOverlays>(Services{settings,
                                                                        parts->scheduler,
                                                                        parts->clicks,
                                                                        parts->camera,
                                                                        parts->escape.get(),
                                                                        std::move(cameraAuthorized),
                                                                        std::move(recorder),
                                                                        {}});
    overlays->m_parts = std::move(parts);
    return overlays;
}

std::optional<QRect> SessionRecordingOverlays::recordedRegion(RecordingScope scope,
                                                              const std::optional<MonitorInfo> &display,
                                                              const std::optional<QRect> &area, double ratio) {
    switch (scope) {
        case RecordingScope::screen:
            if (display) return OverlayGeometry::fromRootPixels(display->geometry, ratio);
            break;
        case RecordingScope::area:
            if (area) return OverlayGeometry::fromRootPixels(*area, ratio);
            break;
        case RecordingScope::window:
            break;
    }
    return std::nullopt;
}

QList<QRect> SessionRecordingOverlays::keepClear() const {
    RecorderManager *recorder = m_s.recorder ? m_s.recorder() : nullptr;
    if (!recorder || !(recorder->isRecording() || recorder->isStartingRecording())) return {};
    QList<QRect> regions;
    if (const auto region = recordedRegion(recorder->recordingScope(), recorder->selectedDisplay(),
                                           recorder->selectedArea(), qApp ? qApp->devicePixelRatio() : 1.0)) {
        regions.append(*region);
    }
    if (m_bar && m_bar->window() && m_bar->window()->isVisible()) regions.append(m_bar->window()->frameGeometry());
    return regions;
}

void SessionRecordingOverlays::runCountdown(int seconds, std::function<void()> completion) {
    m_countdown->run(seconds, std::move(completion));
}

void SessionRecordingOverlays::showRecordingBar() {
    RecorderManager *recorder = m_s.recorder ? m_s.recorder() : nullptr;
    if (!recorder) {
        logg(LogArea::recorder, QStringLiteral("recording bar unavailable — no recorder"));
        return;
    }
    if (!m_bar || m_barRecorder != recorder) {
        m_bar.reset();
        m_barRecorder = recorder;
        RecordingBarController::Services services{*recorder, {}, {}, m_s.compositing};
        services.recordedRegion = [recorder] {
            return recordedRegion(recorder->recordingScope(), recorder->selectedDisplay(), recorder->selectedArea(),
                                  qApp ? qApp->devicePixelRatio() : 1.0);
        };
        m_bar = std::make_unique<RecordingBarController>(std::move(services));
    }
    m_bar->show();
}

void SessionRecordingOverlays::hideRecordingBar() {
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
