#pragma once

#include <QRect>

#include <functional>
#include <optional>

// The tray icon and its menu, as the application delegate drives them.
class StatusItemHost {
public:
    virtual ~StatusItemHost() = default;
    virtual void createStatusItem() = 0;
    virtual void updateStatusIcon() = 0;
    virtual void rebuildStatusMenu() = 0;
    // The icon's rectangle on screen, when the tray tells it.
    virtual std::optional<QRect> anchorRect() const = 0;
    // Whether the desktop has a tray that shows the icon now. Without one
    // the application must show itself in a window.
    virtual bool isTrayAvailable() const { return true; }

    // Runs when a tray appears or goes away, with the new availability.
    std::function<void(bool)> onTrayAvailabilityChanged;
};
