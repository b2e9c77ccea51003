#pragma once

#include <QString>

// Whether this process can use a camera: some video capture device in the
// folder opens for reading and says it captures video. This stands in for
// the camera grant: device permissions (the "video" group) and sandboxes
// decide it here.
namespace VideoDeviceProbe {

struct Result {
    bool granted = false;
    QString cause;  // why not, for the log and the permissions guide
};

// Looks at the "video*" nodes of `deviceDir`.
Result openCaptureDevice(const QString &deviceDir = QStringLiteral("/dev"));

}  // namespace VideoDeviceProbe
