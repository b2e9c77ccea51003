#pragma once

#include "recording/session/RecordingDevices.h"

#include <QByteArray>

#include <memory>

class DesktopAppNames;

// The devices of this session: monitors through RandR, windows through the
// window manager's client list, microphones from the sound server and
// cameras from the video device nodes. Opens its own X connection per
// question, so the main and the discovery thread never share one.
class SystemRecordingDevices : public RecordingDevices {
public:
    // `displayName` empty: $DISPLAY.
    explicit SystemRecordingDevices(QByteArray displayName = {});
    ~SystemRecordingDevices() override;

    MonitorList displays() override;
    QList<ClientWindow> windows() override;
    QList<PulseSourceList::Source> microphones() override;
    QList<VideoDeviceProbe::CaptureDevice> cameras() override;

private:
    QByteArray m_displayName;
    std::unique_ptr<DesktopAppNames> m_names;  // used on the discovery thread only
};
