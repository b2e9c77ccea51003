#pragma once

#include "scroll/ScrollOutcome.h"

#include <QImage>

#include <functional>

// One Scroll Snip in the mode the settings name: area selection, capture,
// stitching. Main thread only.
class ScrollSnipService {
public:
    using Completion = std::function<void(ScrollOutcome<QImage>)>;
    virtual ~ScrollSnipService() = default;
    // Returns at once; `completion` runs exactly once, later on the main
    // thread, with the stitched image or the error ("Cancelled." when the
    // user cancelled).
    virtual void capture(Completion completion) = 0;
};
