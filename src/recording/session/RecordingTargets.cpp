/*
 * Turns the user's choices into what a take grabs and the size it writes. makeCaptureTarget picks
 * a builder by scope, and a builder gives none when its display, window or area is absent. Screen
 * takes are sized by dimensions(), which may scale down, while windows and areas keep their own
 * size made even. The functions hold no state, so a result depends only on the arguments.
 */
#include "recording/session/RecordingTargets.h"

#include "support/AppLog.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

namespace RecordingTargets {

int evenPixels(double length) {
    const long rounded = std::lround(length);
    // Also catches zero and negative lengths. Above that the lowest bit is cleared: 981.4 rounds
    // to 981 and gives 980.
    if (rounded < 3) return 2;
    return int(rounded & ~1L);
}

QSize dimensions(const QString &resolution, const QSize &pixels) {
    const auto even = [](int v) { return std::max(2, v & ~1); };
    if (resolution == QLatin1String("Native")) return {even(pixels.width()), even(pixels.height())};
    // Stays at 1080 for any choice not matched here.
    int height = 1080;
    if (resolution == QLatin1String("720p")) height = 720;
    if (resolution == QLatin1String("4K")) height = 2160;
    // Multiplied in 64 bits and cut to whole pixels: 1080 × 2560 / 1440 gives 1920. A display of
    // zero height gives 0 instead of a division by zero.
    const int width = pixels.height() > 0 ? int(qint64(height) * pixels.width() / pixels.height()) : 0;
    // Never scales up: "1080p" on a 1366×768 display keeps 1366×768. One side being smaller is
    // enough.
    const QSize chosen = (pixels.width() < width || pixels.height() < height) ? pixels : QSize(width, height);
    const QSize result(even(chosen.width()), even(chosen.height()));
    logg(LogArea::recorder, QStringLiteral("capture dimensions %1×%2 → %3×%4")
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(result.width())
                                .arg(result.height()));
    return result;
}

QSize areaPixelSize(const QSizeF &points, double scale) {
    return {evenPixels(points.width() * scale), evenPixels(points.height() * scale)};
}

std::optional<QString> areaLabel(const std::optional<QRect> &area, const std::optional<MonitorInfo> &display,
                                 double scale) {
    if (!area || !display) return std::nullopt;
    // Made even by clearing the lowest bit, as the encoder will.
    const auto even = [scale](int length) { return int(std::lround(length * scale) & ~1L); };
    return QStringLiteral("%1 × %2").arg(even(area->width())).arg(even(area->height()));
}

std::optional<MonitorInfo> displayForArea(const QRect &area, const MonitorList &displays) {
    const QPoint centre = area.center();
    for (const MonitorInfo &display : displays) {
        // Where displays overlap, as when mirrored, the first in the list wins.
        if (display.geometry.contains(centre)) return display;
    }
    return std::nullopt;
}

QList<ClientWindow> offeredWindows(const QList<ClientWindow> &windows, qint64 ownPid) {
    QList<ClientWindow> kept;
    for (const ClientWindow &window : windows) {
        if (!window.onScreen) continue;
        // Both limits are exclusive: a window 120 wide is left out, one 121 wide is kept.
        if (window.frame.width() <= 120 || window.frame.height() <= 80) continue;
        // A window that gives no process ID is kept, as it cannot be told to be ours.
        if (window.pid && *window.pid == ownPid) continue;
        if (window.title.trimmed().isEmpty()) continue;
        kept.append(window);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Being stable, the sort leaves windows of one application in the order they came in.
    std::stable_sort(kept.begin(), kept.end(), [&collator](const ClientWindow &a, const ClientWindow &b) {
        return collator.compare(a.appName, b.appName) < 0;
    });
    return kept;
}

namespace {

std::optional<TakeTarget> screenTarget(const std::optional<MonitorInfo> &display, const QString &resolution) {
    if (!display) return std::nullopt;
    TakeTarget take;
    take.target = CaptureTarget::ofMonitor(*display);
    // The size written, not the size grabbed: the target is the whole monitor even when this is
    // smaller.
    take.size = dimensions(resolution, display->geometry.size());
    take.label = QStringLiteral("Screen · %1").arg(resolution);
    take.displayID = display->name;
    return take;
}

std::optional<TakeTarget> windowTarget(const std::optional<ClientWindow> &window) {
    if (!window) return std::nullopt;
    TakeTarget take;
    take.target = CaptureTarget::ofWindow(window->id);
    // The resolution choice plays no part here: an 801×601 window is written as 800×600.
    take.size = areaPixelSize(window->frame.size(), 1.0);
    take.label =
        QStringLiteral("Window · %1").arg(window->appName.isEmpty() ? QStringLiteral("Window") : window->appName);
    return take;
}

std::optional<TakeTarget> areaTarget(const std::optional<MonitorInfo> &fallback, const TargetChoices &choices) {
    if (!choices.selectedArea) return std::nullopt;
    const QRect area = *choices.selectedArea;
    // Tries the display remembered with the area, then the one holding its centre, then the
    // caller's. An area whose centre lies on no monitor can therefore still be recorded.
    std::optional<MonitorInfo> display = choices.selectedAreaDisplay;
    if (!display) display = displayForArea(area, choices.availableDisplays);
    if (!display) display = fallback;
    if (!display) return std::nullopt;
    TakeTarget take;
    const QSize size = areaPixelSize(area.size(), 1.0);
    // The engine grabs whole pixels: the even size from the area's corner.
    take.target = CaptureTarget::ofArea(QRect(area.topLeft(), size));
    // The same even size as the grabbed rectangle, so an area take is not scaled: 301×201 is both
    // grabbed and written as 300×200.
    take.size = size;
    take.label = QStringLiteral("Area · %1×%2").arg(size.width()).arg(size.height());
    take.displayID = display->name;
    return take;
}

}  // namespace

std::optional<TakeTarget> makeCaptureTarget(RecordingScope scope, const std::optional<MonitorInfo> &display,
                                            const QString &resolution, const TargetChoices &choices) {
    switch (scope) {
        case RecordingScope::window:
            return windowTarget(choices.selectedWindow);
        case RecordingScope::area:
            return areaTarget(display, choices);
        case RecordingScope::screen:
            break;
    }
    return screenTarget(display, resolution);
}

QString resolutionForDefault(const QString &stored) {
    if (stored == QLatin1String("720")) return QStringLiteral("720p");
    if (stored == QLatin1String("4k")) return QStringLiteral("4K");
    // "1080" ends here, and so does any other value, an empty one included. The matches above are
    // exact and case-sensitive.
    return QStringLiteral("1080p");
}

}  // namespace RecordingTargets
