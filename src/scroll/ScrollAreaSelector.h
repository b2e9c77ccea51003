#pragma once

#include "scroll/ScrollSelectionResult.h"

#include <QString>

#include <functional>
#include <optional>

// Lets the user choose an area of the screen for a Scroll Snip or a
// recording. The overlay is the real one; tests hand in their own choices.
// Main thread only.
class ScrollAreaSelector {
public:
    using Completion = std::function<void(std::optional<ScrollSelectionResult>)>;
    virtual ~ScrollAreaSelector() = default;
    // Shows `hint` over the desktop and returns at once; `completion` runs
    // once, on the main thread, with the area or none (cancelled, too small,
    // or the overlay could not take the keyboard and pointer).
    virtual void select(const QString &hint, Completion completion) = 0;
    // Brings a selection under way to the front (a second request came).
    virtual void raise() {}
};
