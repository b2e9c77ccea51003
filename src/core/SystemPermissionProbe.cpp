/*
 * Answers permission queries by trying the resource behind each one and reducing the probe's
 * result to a granted flag and a cause. The environment is fixed at construction, so check() picks
 * the display probe from the stored session type, not from variables changed later.
 */
#include "core/SystemPermissionProbe.h"

#include "platform/audio/PulseSourceProbe.h"
#include "platform/media/VideoDeviceProbe.h"

#include <QtGlobal>

// Only the two session variables are read; display and pulseServer stay empty and deviceDir stays
// "/dev".
SystemPermissionProbe::Environment SystemPermissionProbe::Environment::current() {
    Environment environment;
    environment.sessionType = qgetenv("XDG_SESSION_TYPE");
    environment.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    return environment;
}

SystemPermissionProbe::SystemPermissionProbe(std::shared_ptr<DisplayAccessProbe> display, Environment environment,
                                             std::shared_ptr<DisplayAccessProbe> wayland)
    : m_display(std::move(display)), m_environment(std::move(environment)), m_wayland(std::move(wayland)) {}

// The session type decides first, and the display name counts only when the type is neither
// "wayland" nor "x11". With "wayland-0" set, type "tty" gives true but "x11" gives false.
bool SystemPermissionProbe::isWaylandSession(const Environment &environment) {
    return environment.sessionType == "wayland" ||
           (environment.sessionType != "x11" && !environment.waylandDisplay.isEmpty());
}

PermissionProbe::Outcome SystemPermissionProbe::check(Permission permission) {
    const auto from = [](const auto &result) { return Outcome{result.granted, result.cause}; };
    switch (permission) {
        case Permission::screenRecording:
        case Permission::accessibility: {
            const bool wayland = isWaylandSession(m_environment);
            DisplayAccessProbe *probe = wayland ? m_wayland.get() : m_display.get();
            // A null probe denies with a cause instead of falling back to the other session's
            // probe.
            if (!probe)
                return {false, wayland ? QStringLiteral("Wayland session") : QStringLiteral("no display backend")};
            return from(permission == Permission::screenRecording ? probe->screenReadable(m_environment.display)
                                                                  : probe->inputInjection(m_environment.display));
        }
        case Permission::microphone:
            return from(PulseSourceProbe::openDefaultSource(m_environment.pulseServer));
        case Permission::camera:
            return from(VideoDeviceProbe::openCaptureDevice(m_environment.deviceDir));
        case Permission::appManagement:
            return {true, {}};
    }
    return {};
}
