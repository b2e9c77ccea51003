/*
 * Turns screen rectangles, sizes and device pixel ratios into positions for the overlays, as
 * functions that keep no state. placeBar tries candidates in a fixed order, using besideArea and
 * clampOrigin when other screens give no clear place. The list overloads of fromRootPixels pick
 * one screen through screenHolding, then scale offsets from that screen's top-left with the
 * single-ratio overloads. The live application is asked for its screens in qtScreenScales; the
 * rest works from its arguments alone.
 */
#include "recording/overlays/OverlayGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OverlayGeometry {

// A stored 150 gives 150, while 100 is below the minimum and falls back to 180, not to 120. On an
// available area 160 high, that 180 is then cut to 160.
int bubbleDiameter(const QVariant &stored, const QRect &available) {
    double value = kDefaultBubbleDiameter;
    bool ok = false;
    const double read = stored.isValid() ? stored.toDouble(&ok) : 0.0;
    if (ok && std::isfinite(read) && read >= kMinimumBubbleDiameter) value = read;
    // The cap at a million comes before rounding so that a huge stored number still fits the int.
    int diameter = int(std::lround(std::min(value, 1.0e6)));
    const int limit = std::min(available.width(), available.height());
    if (!available.isEmpty()) diameter = std::min(diameter, limit);
    return std::max(diameter, 1);
}

QPoint bubbleOrigin(const QRect &available, int diameter) {
    return {available.x() + kBubbleInset, available.y() + available.height() - kBubbleInset - diameter};
}

// The upper limit is applied last, so it wins when the window is larger than the area: a width of
// 120 in an area 100 wide from x 0 gives x -20, flush right and overhanging on the left.
QPoint clampOrigin(const QPoint &requested, const QSize &size, const QRect &available) {
    if (available.isEmpty()) return requested;
    const int maxX = available.x() + available.width() - size.width();
    const int maxY = available.y() + available.height() - size.height();
    return {std::min(maxX, std::max(requested.x(), available.x())),
            std::min(maxY, std::max(requested.y(), available.y()))};
}

QPoint barOrigin(const QRect &available, const QSize &bar) {
    return {available.x() + available.width() - bar.width() - kBarRightInset,
            available.y() + available.height() - kBarBottomInset - bar.height()};
}

// Rectangles that merely touch share no pixel and do not count as overlapping.
bool barInsideRecordedRegion(const QRect &frame, const std::optional<QRect> &recorded) {
    return recorded && frame.intersects(*recorded);
}

namespace {

// Places beside the area, nearest to the default place first.
std::optional<QPoint> besideArea(const QRect &available, const QSize &bar, const QRect &area, const QPoint &preferred) {
    const QPoint candidates[] = {
        {preferred.x(), area.y() + area.height() + kBarAreaGap},
        {preferred.x(), area.y() - kBarAreaGap - bar.height()},
        {area.x() + area.width() + kBarAreaGap, preferred.y()},
        {area.x() - kBarAreaGap - bar.width(), preferred.y()},
    };
    for (QPoint candidate : candidates) {
        // Slide along the area's edge to stay on the screen.
        candidate = clampOrigin(candidate, bar, available);
        const QRect frame(candidate, bar);
        // Sliding back onto the screen can push the bar over the area again, so both conditions
        // are tested after the clamp. The containment test also rejects a bar larger than the
        // screen.
        if (available.contains(frame) && !frame.intersects(area)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

BarPlacement placeBar(const QList<QRect> &availableAreas, const QSize &bar, const std::optional<QRect> &recorded) {
    if (availableAreas.isEmpty()) return {QPoint(), false};
    const QPoint home = barOrigin(availableAreas.first(), bar);
    if (!barInsideRecordedRegion(QRect(home, bar), recorded)) return {home, false};
    for (const QRect &available : availableAreas.mid(1)) {
        const QPoint origin = barOrigin(available, bar);
        if (!barInsideRecordedRegion(QRect(origin, bar), recorded)) return {origin, false};
    }
    // A region is certainly present here, since the default place was found to overlap it. When it
    // covers the whole available area there is no room beside it, and the search is skipped.
    if (!recorded->contains(availableAreas.first())) {
        if (const std::optional<QPoint> origin = besideArea(availableAreas.first(), bar, *recorded, home))
            return {*origin, false};
    }
    return {home, true};
}

QRect countdownFrame(const std::optional<QRect> &primary, const QList<QRect> &screens) {
    if (primary && !primary->isEmpty()) return *primary;
    if (!screens.isEmpty()) return screens.first();
    return {0, 0, 1440, 900};
}

// Half the side is 94, so a click at (500, 300) gives a window from (406, 206).
QRect clickWindowRect(const QPoint &click) {
    constexpr int half = kClickWindowSide / 2;
    return {click.x() - half, click.y() - half, kClickWindowSide, kClickWindowSide};
}

QPoint fromRootPixels(const QPoint &root, double ratio) {
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // ratios.
    if (!(ratio > 0) || !std::isfinite(ratio) || ratio == 1.0) return root;
    // Floor rounds towards the top-left on both sides of zero: at ratio 2, 3 becomes 1 and -3
    // becomes -2, where a plain cast would give -1.
    return {int(std::floor(root.x() / ratio)), int(std::floor(root.y() / ratio))};
}

QRect fromRootPixels(const QRect &root, double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio) || ratio == 1.0) return root;
    const QPoint topLeft = fromRootPixels(root.topLeft(), ratio);
    // The size rounds up separately from the corner, so a width of 101 at ratio 2 becomes 51 and a
    // non-empty rectangle never shrinks to nothing.
    return {topLeft, QSize(int(std::ceil(root.width() / ratio)), int(std::ceil(root.height() / ratio)))};
}

namespace {

double usableRatio(double ratio) {
    return ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
}

// Returns a pointer into `screens`, valid while that list is unchanged, or null for an empty list.
// The first screen containing the point wins; otherwise the smallest squared distance does, and a
// tie keeps the earlier screen.
const ScreenScale *screenHolding(const QPoint &root, const QList<ScreenScale> &screens) {
    const ScreenScale *nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    for (const ScreenScale &screen : screens) {
        // The geometry's size is in units, so it is multiplied back to device pixels before being
        // compared with a root point.
        const double ratio = usableRatio(screen.ratio);
        const QRect native(screen.geometry.topLeft(), QSize(int(std::ceil(screen.geometry.width() * ratio)),
                                                            int(std::ceil(screen.geometry.height() * ratio))));
        if (native.contains(root)) return &screen;
        const qint64 dx = std::max({native.left() - root.x(), 0, root.x() - native.right()});
        const qint64 dy = std::max({native.top() - root.y(), 0, root.y() - native.bottom()});
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = &screen;
        }
    }
    return nearest;
}

}  // namespace

QList<ScreenScale> qtScreenScales() {
    QList<ScreenScale> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return screens;
}

QPoint fromRootPixels(const QPoint &root, const QList<ScreenScale> &screens) {
    const ScreenScale *screen = screenHolding(root, screens);
    if (!screen) return root;
    const QPoint origin = screen->geometry.topLeft();
    // For a screen at (1920, 0) with ratio 2, root point (2120, 100) is (200, 100) from the
    // corner, scales to (100, 50) and ends at (2020, 50).
    return origin + fromRootPixels(root - origin, usableRatio(screen->ratio));
}

// A rectangle that spans two screens is scaled as a whole by the ratio of the screen chosen for
// its centre.
QRect fromRootPixels(const QRect &root, const QList<ScreenScale> &screens) {
    const ScreenScale *screen = screenHolding(root.center(), screens);
    if (!screen) return root;
    const QPoint origin = screen->geometry.topLeft();
    return fromRootPixels(root.translated(-origin), usableRatio(screen->ratio)).translated(origin);
}

}  // namespace OverlayGeometry
