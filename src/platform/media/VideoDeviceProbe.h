#pragma once

#include <QList>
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

// One video capture device: its node and the name its driver gives it.
struct CaptureDevice {
    QString path;  // "/dev/video0"; stable while the device stays plugged in
    QString name;  // "Integrated Camera"

    friend bool operator==(const CaptureDevice &, const CaptureDevice &) = default;
};

// The capture devices among the "video*" nodes of `deviceDir` that open,
// in node order. Metadata nodes that share a camera are left out.
QList<CaptureDevice> captureDevices(const QString &deviceDir = QStringLiteral("/dev"));

}  // namespace VideoDeviceProbe
