#pragma once

#include "platform/ClickSource.h"

// A session that shows clients no presses outside their own windows
// (Wayland): no press is ever reported, so recordings show no click
// animations instead of animating only the clicks on X11 windows.
class UnavailableClickSource : public ClickSource {
public:
    bool start(PressHandler) override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
    std::optional<QPoint> pointer() override { return std::nullopt; }
};
