#pragma once

#include "platform/DesktopWindowList.h"
#include "recording/session/RecordingDevices.h"

#include <memory>

// The devices of this session: monitors and windows from the desktop's
// window list, microphones from the sound server and cameras from the video
// device nodes.
class SystemRecordingDevices : public RecordingDevices {
public:
    explicit SystemRecordingDevices(std::unique_ptr<DesktopWindowList> desktop);
    ~SystemRecordingDevices() override;

    MonitorList displays() override;
    QList<ClientWindow> windows() override;
    QList<PulseSourceList::Source> microphones() override;
    QList<VideoDeviceProbe::CaptureDevice> cameras() override;

private:
    std::unique_ptr<DesktopWindowList> m_desktop;
};
