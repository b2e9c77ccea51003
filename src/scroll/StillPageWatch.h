#pragma once

#include "scroll/WheelRests.h"

#include <optional>

// Tells, grab by grab, where the page rests while the user scrolls by hand:
// a grab that shows what the grabs since some moment showed, for
// WheelRests::kRestSeconds or more with no click since, or the capture's
// first grab before any click (the user has just started it, so the page
// rests there however soon the wheel turns after). Owned by the grab loop;
// pure, so tests can drive it without a screen.
class StillPageWatch {
public:
    struct Rest {
        WheelRests::Clicks clicks;  // counted until the page came to rest
        double since = 0;           // when the grabs began to show it
    };

    // One grab at `at`, with the clicks counted before it: `changed` when it
    // differs from the grab before, `empty` when nothing could be grabbed.
    std::optional<Rest> observe(double at, bool changed, bool empty, const WheelRests::Clicks &clicks);
    void reset() { *this = StillPageWatch(); }

private:
    bool m_firstGrab = true;
    double m_stillSince = -1.0e9;
    WheelRests::Clicks m_clicksAtStill;
};
