/*
 * Opens the video nodes of a folder in turn and asks their drivers, through the V4L2 capability
 * query, whether they capture video. One function stops at the first node that does and otherwise
 * reports a cause; the other goes through the whole folder and collects paths and names. They
 * share no state, and a descriptor is closed right after its query, so an answer describes the
 * moment of the call.
 */
#include "platform/media/VideoDeviceProbe.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace VideoDeviceProbe {

Result openCaptureDevice(const QString &deviceDir) {
    // The device nodes named video* (compared by hand: a name filter would
    // start the pattern engine, and this runs at every permission check).
    QStringList nodes = QDir(deviceDir).entryList(QDir::System | QDir::Files, QDir::Name);
    nodes.removeIf([](const QString &node) { return !node.startsWith(QLatin1String("video"), Qt::CaseInsensitive); });
    // A folder that does not exist also lists as empty and ends here.
    if (nodes.isEmpty()) return {false, QStringLiteral("no video device")};

    // Holds the latest failure to open. One refused node is enough for the errno cause below, even
    // when other nodes opened but do not capture.
    int lastErrno = 0;
    for (const QString &node : nodes) {
        const QByteArray path = QFile::encodeName(QDir(deviceDir).filePath(node));
        // Non-blocking: a busy or slow device must not stall the caller.
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            lastErrno = errno;
            continue;
        }
        v4l2_capability caps{};
        const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
        ::close(fd);
        // device_caps describes this node alone, while capabilities covers the whole physical
        // device, so a camera's metadata node would pass on the latter.
        const quint32 deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (queried && (deviceCaps & V4L2_CAP_VIDEO_CAPTURE)) return {true, {}};
    }
    if (lastErrno != 0) {
        return {false, QStringLiteral("video device does not open (errno:%1)").arg(lastErrno)};
    }
    return {false, QStringLiteral("no video capture device")};
}

QList<CaptureDevice> captureDevices(const QString &deviceDir) {
    QList<CaptureDevice> devices;
    // QDir::System lets device nodes into the list. The order is by text, so video10 comes before
    // video2.
    const QStringList nodes =
        QDir(deviceDir).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString &node : nodes) {
        const QString path = QDir(deviceDir).filePath(node);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability caps{};
        const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
        ::close(fd);
        const quint32 deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (!queried || !(deviceCaps & V4L2_CAP_VIDEO_CAPTURE)) continue;
        const auto *card = reinterpret_cast<const char *>(caps.card);
        // The name is a fixed-size array, so the length search stops at its end even without a
        // terminator.
        QString name = QString::fromUtf8(card, int(strnlen(card, sizeof caps.card))).trimmed();
        devices.append({path, name.isEmpty() ? node : name});
    }
    return devices;
}

}  // namespace VideoDeviceProbe
