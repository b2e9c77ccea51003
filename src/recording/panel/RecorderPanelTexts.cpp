/*
 * Turns displays, windows, devices and shortcuts into the wording the panel shows. The functions
 * are pure: each builds its result from its arguments alone, so they can be called in any order.
 */
#include "recording/panel/RecorderPanelTexts.h"

namespace RecorderPanelTexts {

QString displayItem(const MonitorInfo &display) {
    const QString head = QStringLiteral("Display ") + display.name;
    const int width = display.geometry.width();
    const int height = display.geometry.height();
    // One side below 1 is enough to drop the whole size: 1920 by 0 gives the name alone.
    if (width < 1 || height < 1) return head;
    return head + QStringLiteral(" · %1x%2").arg(width).arg(height);
}

QString windowItem(const ClientWindow &window) {
    QString text = window.appName.isEmpty() ? QStringLiteral("App") : window.appName;
    if (!window.title.isEmpty()) text += QStringLiteral(" — ") + window.title;
    return text;
}

QString microphoneItem(const PulseSourceList::Source &source) {
    return source.description.isEmpty() ? source.name : source.description;
}

QString cameraItem(const VideoDeviceProbe::CaptureDevice &camera) {
    return camera.name.isEmpty() ? camera.path : camera.name;
}

StartLabel startLabel(bool needsAreaSelection, const QString &startShortcut) {
    // The shortcut is left out here even when one is set, so the badge appears only beside "Start
    // Recording".
    if (needsAreaSelection) return {QStringLiteral("crop"), QStringLiteral("Select Area to Record"), QString()};
    return {QStringLiteral("record.circle.fill"), QStringLiteral("Start Recording"), startShortcut};
}

QString shortcutTip(const QString &areaShortcut) {
    if (areaShortcut.isEmpty()) return QString();
    return QStringLiteral("Press ") + areaShortcut + QStringLiteral(" any time to grab a still");
}

// The seconds are also the menu's keys: RecorderSetupSection writes them as text and reads them
// back with toInt().
std::vector<std::pair<QString, int>> countdownOptions() {
    return {
        {QStringLiteral("Off"), 0}, {QStringLiteral("3s"), 3}, {QStringLiteral("5s"), 5}, {QStringLiteral("10s"), 10}};
}

}  // namespace RecorderPanelTexts
