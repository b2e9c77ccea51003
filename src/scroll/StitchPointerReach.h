#pragma once

#include "scroll/PinnedContent.h"
#include "scroll/PointerHover.h"
#include "scroll/StitchResult.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

// Where, in two frames the pointer lay over, the manual capture's pointer
// rule may take a spot out of the image after the stitch: near either
// frame's pointer, and the rows at the frame's bottom edge (the browser's
// link address). Content that stayed put only there is not known to repeat
// until that rule has run.
class StitchPointerReach {
public:
    StitchPointerReach(const std::vector<std::optional<QPoint>> &pointers, int a, int b, QSize frame, int footer,
                       double scale) {
        const QRect inside(QPoint(0, 0), frame);
        auto pointerOf = [&](int f) -> std::optional<QPoint> {
            if (f < 0 || size_t(f) >= pointers.size() || !pointers[size_t(f)] || !inside.contains(*pointers[size_t(f)]))
                return std::nullopt;
            return pointers[size_t(f)];
        };
        const auto pa = pointerOf(a), pb = pointerOf(b);
        if (!pa || !pb) return;
        const int reach = std::max(1, int(std::lround(PointerHover::kReachPoints * scale)));
        m_near = {QRect(*pa - QPoint(reach, reach), *pa + QPoint(reach, reach)),
                  QRect(*pb - QPoint(reach, reach), *pb + QPoint(reach, reach))};
        const int shownBottom = frame.height() - footer;
        m_edgeTop = shownBottom - int(std::lround((PointerHover::kEdgeBandPoints + PointerHover::kEdgePoints) * scale));
        m_any = true;
    }
    bool any() const { return m_any; }
    // Whether the stayed-put pixels `at` lie there (all but fewer than
    // PinnedContent::kMinPixels), and the pixels listed so far with them
    // stay within a bound.
    bool takesOut(const std::vector<QPoint> &at, const std::vector<StayedPutSpot> &listed) const {
        if (!m_any) return false;
        size_t held = at.size();
        for (const StayedPutSpot &spot : listed) held += spot.at.size();
        if (held > kMaxListed) return false;
        int elsewhere = 0;
        for (const QPoint &p : at)
            if (p.y() < m_edgeTop && !m_near[0].contains(p) && !m_near[1].contains(p) &&
                ++elsewhere >= PinnedContent::kMinPixels)
                return false;
        return true;
    }

private:
    // Pixels listed for the whole stitch at most (a few megabytes).
    static constexpr size_t kMaxListed = size_t(1) << 20;
    bool m_any = false;
    std::array<QRect, 2> m_near;
    int m_edgeTop = 0;
};
