#pragma once

#include "core/HotKeyRegistrar.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class GlobalHotKeyManager;
class SettingsModel;
class UserNotifier;

// The six global shortcuts: registers each stored combination with the hot-key
// service, binds it to its action (by the action names `quibra --action`
// takes) and tells the user, in one notice, which ones another application
// already holds. Main thread only.
class ShortcutRegistrar : public HotKeyRegistrar {
public:
    struct Shortcut {
        QString name;    // as the notice names it: "Full Screen Snip", …
        QString action;  // "full-snip", …
        int (SettingsModel::*keyCode)() const;
        int (SettingsModel::*modifiers)() const;
    };
    // The six, in registration order.
    static const QList<Shortcut> &shortcuts();

    // `runAction` runs an action by name; it is called later on the main
    // thread when a shortcut is pressed.
    ShortcutRegistrar(GlobalHotKeyManager &hotKeys, SettingsModel &settings, UserNotifier &notifier,
                      std::function<void(const QString &action)> runAction);
    ~ShortcutRegistrar() override;

    // Replaces every registration with the stored combinations. While the
    // hot-key service is still opening its display connection (at launch)
    // the registration waits for it in the event loop rather than on the
    // main thread, and reads the settings then.
    void registerGlobalHotkeys() override;

    // The names refused at the last registration, in order.
    const QStringList &refusedNames() const { return m_refused; }

private:
    void registerNow();
    void tellRefused(const QString &body);

    GlobalHotKeyManager &m_hotKeys;
    SettingsModel &m_settings;
    UserNotifier &m_notifier;
    std::function<void(const QString &)> m_runAction;
    QStringList m_refused;
    QMetaObject::Connection m_desktopRefusals;
    bool m_registrationWaiting = false;
    // Tells a late readiness call that this is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
