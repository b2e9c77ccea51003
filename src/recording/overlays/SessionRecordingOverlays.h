#pragma once

#include "platform/MonitorInfo.h"
#include "recording/overlays/OverlayGeometry.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/RecordingScope.h"

#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class ClickAnimationManager;
class ClickSource;
class CountdownOverlayManager;
class DelayedTaskScheduler;
class EscapeKeyGrab;
class GlobalHotKeyManager;
class RecorderManager;
class RecordingBarController;
class SettingsModel;
class WebcamBubbleController;
class WebcamFeed;

// The overlays of a take, as the recorder asks for them: the countdown,
// the recording bar, the click animations and the webcam bubble. Main
// thread only.
class SessionRecordingOverlays : public RecordingOverlays {
public:
    struct Services {
        SettingsModel &settings;
        DelayedTaskScheduler &scheduler;
        ClickSource &clicks;
        WebcamFeed &camera;
        EscapeKeyGrab *escape = nullptr;
        // The camera grant as last probed; empty: granted.
        std::function<bool()> cameraAuthorized;
        // The recorder, made after the overlays; none yet: no bar.
        std::function<RecorderManager *()> recorder;
        // Whether see-through windows are possible; empty: asks the display.
        std::function<bool()> compositing;
    };

    explicit SessionRecordingOverlays(Services services);
    ~SessionRecordingOverlays() override;

    // The overlays of the desktop session: the session's clicks, the Qt
    // camera, Esc through the global hot keys (none: Esc does not cancel) and
    // real timers, all owned by the overlays.
    static std::unique_ptr<SessionRecordingOverlays> forDesktop(SettingsModel &settings, GlobalHotKeyManager *hotKeys,
                                                                std::unique_ptr<ClickSource> clicks,
                                                                std::function<bool()> cameraAuthorized,
                                                                std::function<RecorderManager *()> recorder);

    void runCountdown(int seconds, std::function<void()> completion) override;
    bool cancelCountdown() override;
    void showRecordingBar() override;
    void hideRecordingBar() override;
    void startClickMonitoring() override;
    void stopClickMonitoring() override;
    void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &camera) override;
    void hideWebcamBubble() override;
    QList<QRect> keepClear() const override;
    bool isCountingDown() const override;
    void onCountingDownChanged(std::function<void()> changed) override;

    CountdownOverlayManager &countdown() { return *m_countdown; }
    RecordingBarController &recordingBar() { return *m_bar; }
    ClickAnimationManager &clickAnimations() { return *m_clicks; }
    WebcamBubbleController &webcamBubble() { return *m_bubble; }

    // What a take of `scope` records, in Qt's global coordinates on
    // `screens`: the display, the area, or nothing for a window (which
    // moves on its own).
    static std::optional<QRect> recordedRegion(RecordingScope scope, const std::optional<MonitorInfo> &display,
                                               const std::optional<QRect> &area,
                                               const QList<OverlayGeometry::ScreenScale> &screens);
    // What cards must keep clear of for a take of `scope`: the recorded
    // region, or for a window take the window where it was when the take
    // began (root pixels), in Qt's global coordinates.
    static std::optional<QRect> regionToKeepClear(RecordingScope scope, const std::optional<MonitorInfo> &display,
                                                  const std::optional<QRect> &area,
                                                  const std::optional<QRect> &windowFrame,
                                                  const QList<OverlayGeometry::ScreenScale> &screens);

private:
    // Parts made by forDesktop(); they outlive the controllers below.
    std::shared_ptr<void> m_parts;
    Services m_s;
    std::unique_ptr<CountdownOverlayManager> m_countdown;
    std::unique_ptr<ClickAnimationManager> m_clicks;
    std::unique_ptr<WebcamBubbleController> m_bubble;
    std::unique_ptr<RecordingBarController> m_bar;
    RecorderManager *m_barRecorder = nullptr;
};
