#pragma once

#include "platform/audio/PulseSourceList.h"
#include "platform/media/VideoDeviceProbe.h"
#include "platform/MonitorInfo.h"
#include "platform/ClientWindow.h"

#include <QString>

#include <utility>
#include <vector>

// The set-up panel's texts, worked out without a window.
namespace RecorderPanelTexts {

// "Display HDMI-1 · 1920x1080"; "Display HDMI-1" when a side reads below 1.
QString displayItem(const MonitorInfo &display);
// "Firefox — Budget"; the application's name alone for an empty title and
// "App" for a window without a known application.
QString windowItem(const ClientWindow &window);
// The sound server's description; the source name when it has none.
QString microphoneItem(const PulseSourceList::Source &source);
QString cameraItem(const VideoDeviceProbe::CaptureDevice &camera);

// What the start button shows.
struct StartLabel {
    QString symbol;
    QString text;
    QString badge;  // empty: no badge
};
StartLabel startLabel(bool needsAreaSelection, const QString &startShortcut);

// "Press Ctrl+Super+X any time to grab a still"; empty without a shortcut.
QString shortcutTip(const QString &areaShortcut);

// The countdown menu's items in order: text and seconds.
std::vector<std::pair<QString, int>> countdownOptions();

inline const QString kNoWindows = QStringLiteral("No windows");
inline const QString kScreenAndAreaOnly = QStringLiteral("Screen & Area only");
inline const QString kWindowNote = QStringLiteral(
    "Window capture contains only the chosen window; webcam and click overlays stay available for Screen and Area.");
inline const QString kSelectArea = QStringLiteral("Select Area…");
inline const QString kCameraAccessTitle = QStringLiteral("Camera Access Needed");
// There is no privacy page for cameras on this system: the body says what
// the user can check instead.
inline const QString kCameraAccessBody =
    QStringLiteral("Quibra can't open a camera. Check that one is connected and that your account may use it.");

}  // namespace RecorderPanelTexts
