#include "recording/session/SystemRecordingDevices.h"

#include "platform/desktop/DesktopAppNames.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11MonitorQuery.h"
#include "support/AppLog.h"

SystemRecordingDevices::SystemRecordingDevices(QByteArray displayName)
    : m_displayName(std::move(displayName)), m_names(std::make_unique<DesktopAppNames>()) {}

SystemRecordingDevices::~SystemRecordingDevices() = default;

MonitorList SystemRecordingDevices::displays() {
    const std::shared_ptr<X11Display> display = X11Display::open(m_displayName);
    if (!display || !display->error().ok()) return {};
    return X11MonitorQuery::monitors(*display);
}

QList<ClientWindow> SystemRecordingDevices::windows() {
    const std::shared_ptr<X11Display> display = X11Display::open(m_displayName);
    if (!display || !display->error().ok()) return {};
    return X11ClientWindows::list(*display, *m_names);
}

QList<PulseSourceList::Source> SystemRecordingDevices::microphones() {
    PulseSourceList::Result result = PulseSourceList::inputSources();
    if (!result.cause.isEmpty()) logg(LogArea::recorder, QStringLiteral("microphones unavailable — pulse:list"));
    return result.sources;
}

QList<VideoDeviceProbe::CaptureDevice> SystemRecordingDevices::cameras() {
    return VideoDeviceProbe::captureDevices();
}
