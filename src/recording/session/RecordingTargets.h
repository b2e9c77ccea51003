#pragma once

#include "platform/MonitorInfo.h"
#include "platform/ClientWindow.h"
#include "recording/engine/CaptureTarget.h"
#include "recording/session/RecordingScope.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// One take's capture target: what the engine grabs, the size it writes,
// the label of the "Recording Started" notice and the monitor it depends
// on (none for a window take, which outlives any monitor).
struct TakeTarget {
    CaptureTarget target;
    QSize size;
    QString label;
    std::optional<QString> displayID;  // the monitor's output name
};

// The choices a take is built from.
struct TargetChoices {
    std::optional<ClientWindow> selectedWindow;
    std::optional<QRect> selectedArea;  // root pixels
    std::optional<MonitorInfo> selectedAreaDisplay;
    MonitorList availableDisplays;
};

// Sizes, labels and window filtering of the recorder: no display needed.
// Displays are identified by output name; areas and windows are in
// root-window pixels, so their backing scale is 1.
namespace RecordingTargets {

// A length in pixels for the encoder: rounded to the nearest integer
// (halves away from zero), at least 2, and even.
int evenPixels(double length);

// The output size of a resolution choice ("720p", "1080p", "4K", "Native")
// on a display of `pixels`: the choice's height at the display's aspect,
// or the display's own size when it is smaller; always even ("Native"
// included, whose odd sizes the encoder refuses). Logs the decision
// except for "Native".
QSize dimensions(const QString &resolution, const QSize &pixels);

// The pixel size of an area of `points` on a display of `scale`.
QSize areaPixelSize(const QSizeF &points, double scale);

// "1512 × 982" for an area and its display; none without either.
std::optional<QString> areaLabel(const std::optional<QRect> &area, const std::optional<MonitorInfo> &display,
                                 double scale = 1.0);

// The monitor holding the area's centre; none when no monitor does.
std::optional<MonitorInfo> displayForArea(const QRect &area, const MonitorList &displays);

// The windows offered for a window take: on screen, wider than 120 and
// taller than 80, titled, and not this process's own; sorted stably by
// application name, case-insensitively in the user's language.
QList<ClientWindow> offeredWindows(const QList<ClientWindow> &windows, qint64 ownPid);

// The target of the next take, or none when the scope has nothing to
// record (no display, no window, no area or no display for the area).
std::optional<TakeTarget> makeCaptureTarget(RecordingScope scope, const std::optional<MonitorInfo> &display,
                                            const QString &resolution, const TargetChoices &choices);

// The resolution choice for a stored default ("720", "1080", "4k").
QString resolutionForDefault(const QString &stored);

}  // namespace RecordingTargets
