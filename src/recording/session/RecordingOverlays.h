#pragma once

#include "platform/media/VideoDeviceProbe.h"

#include <QList>
#include <QRect>

#include <functional>

// What a take shows on screen besides the picture it records: the
// countdown, the recording bar, the click ripples and the webcam bubble.
// Main thread only.
class RecordingOverlays {
public:
    virtual ~RecordingOverlays() = default;
    // `completion` after the last second; never when the user cancels. A
    // new countdown replaces a running one (its completion is dropped).
    virtual void runCountdown(int seconds, std::function<void()> completion) = 0;
    virtual void showRecordingBar() = 0;
    virtual void hideRecordingBar() = 0;
    virtual void startClickMonitoring() = 0;
    virtual void stopClickMonitoring() = 0;
    virtual void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &camera) = 0;
    virtual void hideWebcamBubble() = 0;
    // What other windows of ours must not cover while a take starts or
    // runs, in Qt's global coordinates: the recorded region and the
    // recording bar. Empty outside a take.
    virtual QList<QRect> keepClear() const { return {}; }
};

// Until the overlays are part of the application: the countdown completes
// at once and each overlay says once that it is missing.
class UnavailableRecordingOverlays : public RecordingOverlays {
public:
    void runCountdown(int seconds, std::function<void()> completion) override;
    void showRecordingBar() override;
    void hideRecordingBar() override {}
    void startClickMonitoring() override;
    void stopClickMonitoring() override {}
    void showWebcamBubble(const VideoDeviceProbe::CaptureDevice &camera) override;
    void hideWebcamBubble() override {}

private:
    void missing(const char *what, bool &said);
    bool m_countdownSaid = false;
    bool m_barSaid = false;
    bool m_clicksSaid = false;
    bool m_webcamSaid = false;
};
