#include "scroll/StillPageWatch.h"

std::optional<StillPageWatch::Rest> StillPageWatch::observe(double at, bool changed, bool empty,
                                                            const WheelRests::Clicks &clicks) {
    std::optional<Rest> rest;
    if (changed) {
        m_stillSince = at;
        m_clicksAtStill = clicks;
        // The first frame, before any click: a flick that jumps past a frame
        // right away is then placed by its clicks too.
        if (m_firstGrab && clicks == WheelRests::Clicks{}) rest = Rest{clicks, at};
    } else if (!empty && clicks == m_clicksAtStill && at - m_stillSince >= WheelRests::kRestSeconds) {
        rest = Rest{clicks, m_stillSince};
    }
    if (!empty) m_firstGrab = false;
    return rest;
}
