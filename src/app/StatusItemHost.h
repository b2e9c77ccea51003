#pragma once

#include <QRect>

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
};
