#pragma once

#include <QObject>
#include <QString>

#include <optional>

// What is known of a window that was active: whose it is and what it is called.
struct ActiveWindow {
    quint32 window = 0;
    std::optional<qint64> pid;
    // The window belongs to this process (one of our own windows or panels).
    bool isOwnProcess = false;
    // The window's title as the application set it, untrimmed; none when it
    // has none or only spaces. None as well once the window is closed.
    std::optional<QString> title;
    // The application's name for people ("Text Editor"); empty when unknown.
    QString appName;
    // False once the window was closed (its application may still run).
    bool isOpen = true;
    // Not an application's window but a piece of the desktop: a desktop
    // notice, a panel, a menu, a tooltip, the desktop itself (by its window
    // type). Such a window never names where a capture came from.
    bool isDesktopSurface = false;
};

// Follows which window is active, for naming captures after it. A backend
// reports each change of the active window once it has read the window's
// facts, in the order the changes happened, and answers questions about
// windows it reported from what it already knows, without waiting for the
// display server.
class ActiveWindowSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ActiveWindowSource() override = default;

    // Starts following; the window active now is reported as the first change.
    virtual void start() = 0;
    // Why this session has no source; empty when there is one.
    virtual QString unavailableReason() const { return {}; }
    // The latest facts of a window reported by activated(); nullopt for
    // windows never reported and once the window's application is gone.
    virtual std::optional<ActiveWindow> window(quint32 id) const = 0;

Q_SIGNALS:
    // The active window is now `window`; 0 when no window is active.
    void activated(quint32 window);
};
