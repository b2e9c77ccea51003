#pragma once

#include "core/SettingsEnums.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <map>
#include <memory>

class ClickAnimationView;
class ClickSource;
class DelayedTaskScheduler;
class ScheduledTask;
class SettingsModel;

// While a take runs, every press of the left mouse button, in any
// application, shows a short animation centred on the pointer, in a small
// click-through window of its own above everything else (recorded with the
// screen). The animation is the settings' choice at the moment of the click.
class ClickAnimationManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsModel &settings;
        ClickSource &clicks;
        DelayedTaskScheduler &scheduler;
        // Whether see-through windows are possible; empty: asks the display.
        std::function<bool()> compositing;
    };

    explicit ClickAnimationManager(Services services, QObject *parent = nullptr);
    ~ClickAnimationManager() override;

    // Idempotent; false when the clicks cannot be watched on this display.
    bool startMonitoring();
    // Animations on screen run to their end.
    void stopMonitoring();
    bool isMonitoring() const;

    // One animation centred on `point` (Qt's global coordinates). Any
    // thread; the window work happens on the main thread.
    void showClickAnimation(const QPoint &point);

    // The animation windows still on screen.
    QList<ClickAnimationView *> activeWindows() const;

Q_SIGNALS:
    // A window was shown (benchmarks and tests).
    void animationShown(ClickAnimationView *view);

private:
    void onPress();
    void show(ClickAnimationType type, const QPoint &point);
    void finish(ClickAnimationView *view);

    Services m_s;
    bool m_monitoring = false;
    std::map<ClickAnimationView *, std::unique_ptr<ScheduledTask>> m_active;
};
