#pragma once

#include <QPoint>

#include <functional>
#include <optional>

// Presses of the left mouse button anywhere on the desktop, seen without
// taking them: every click still reaches the window under the pointer.
// Main thread only; the press handler runs on the main thread.
class ClickSource {
public:
    using PressHandler = std::function<void()>;

    virtual ~ClickSource() = default;
    // True when presses are now reported (again) to `onPress`.
    virtual bool start(PressHandler onPress) = 0;
    // No press is reported after this returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Where the pointer is now, in root-window pixels; none without a display.
    virtual std::optional<QPoint> pointer() = 0;
};
