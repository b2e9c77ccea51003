/*
 * Binds the stored key codes and modifiers as global shortcuts and gathers the names that could
 * not be bound into one notice. A request waits until the hot-key service is ready, then drops the
 * old bindings, walks the table and registers each entry with a callback that passes on its action
 * name. A refusal that the desktop reports later replaces the list of names and sends its own
 * notice.
 */
#include "app/ShortcutRegistrar.h"

#include "core/GlobalHotKeyManager.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "platform/HotKeyBackend.h"
#include "support/AppLog.h"

const QList<ShortcutRegistrar::Shortcut> &ShortcutRegistrar::shortcuts() {
    using S = SettingsModel;
    // Rows hold pointers to the settings' getters, not values, so each registration reads the
    // combinations as they stand then.
    static const QList<Shortcut> table = {
        {QStringLiteral("Full Screen Snip"), QStringLiteral("full-snip"), &S::hotkeyFullSnipKeyCode,
         &S::hotkeyFullSnipModifiers},
        {QStringLiteral("Select Area Snip"), QStringLiteral("area-snip"), &S::hotkeyAreaSnipKeyCode,
         &S::hotkeyAreaSnipModifiers},
        {QStringLiteral("Scroll Snip"), QStringLiteral("scroll-snip"), &S::hotkeyScrollSnipKeyCode,
         &S::hotkeyScrollSnipModifiers},
        {QStringLiteral("Start Recording"), QStringLiteral("start-recording"), &S::hotkeyStartRecordingKeyCode,
         &S::hotkeyStartRecordingModifiers},
        {QStringLiteral("Stop Recording"), QStringLiteral("stop-recording"), &S::hotkeyStopRecordingKeyCode,
         &S::hotkeyStopRecordingModifiers},
        {QStringLiteral("Capture Vault"), QStringLiteral("capture-vault"), &S::hotkeyCaptureVaultKeyCode,
         &S::hotkeyCaptureVaultModifiers},
    };
    return table;
}

ShortcutRegistrar::ShortcutRegistrar(GlobalHotKeyManager &hotKeys, SettingsModel &settings, UserNotifier &notifier,
                                     std::function<void(const QString &)> runAction)
    : m_hotKeys(hotKeys), m_settings(settings), m_notifier(notifier), m_runAction(std::move(runAction)) {
    // A desktop that asks the user before it binds shortcuts answers later.
    m_desktopRefusals =
        QObject::connect(&m_hotKeys, &GlobalHotKeyManager::refusedByDesktop, [this](const QStringList &names) {
            m_refused = names;
            tellRefused(QStringLiteral("The desktop did not allow: %1. Bind them in your desktop's settings, as "
                                       "Preferences shows.")
                            .arg(names.join(QStringLiteral(", "))));
        });
}

ShortcutRegistrar::~ShortcutRegistrar() {
    // The lambda captures `this` and the connection is tied to the sender alone, so it would
    // outlast this object if not cut here.
    QObject::disconnect(m_desktopRefusals);
}

void ShortcutRegistrar::registerGlobalHotkeys() {
    if (m_registrationWaiting) return;  // the one waiting reads the settings when it runs
    // Set before the call: if the callback ran at once, setting it afterwards would leave it true
    // and block every later request.
    m_registrationWaiting = true;
    // The weak pointer expires with `m_alive`, so a callback that comes after destruction returns
    // before it touches a member.
    m_hotKeys.whenReady([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired()) return;
        m_registrationWaiting = false;
        registerNow();
    });
}

void ShortcutRegistrar::registerNow() {
    // Old bindings go first, so that a combination moved from one shortcut to another is free when
    // its new owner asks for it.
    m_hotKeys.unregisterAll();
    m_refused.clear();
    for (const Shortcut &shortcut : shortcuts()) {
        const int keyCode = (m_settings.*shortcut.keyCode)();
        const int modifiers = (m_settings.*shortcut.modifiers)();
        bool registered = false;
        if (modifiers < 0) {
            // No mask is negative: a stored one is damaged, and taking it as
            // some other combination would grab keys the user never chose.
            logg(LogArea::app, QStringLiteral("global hotkey registration failed — stored modifiers out of range"));
        } else {
            const QString action = shortcut.action;
            // Copied, so the callback held by the service does not reach back into this object's
            // members.
            auto run = m_runAction;
            registered = m_hotKeys.registerHotKey(
                keyCode, quint32(modifiers),
                [run, action] {
                    if (run) run(action);
                },
                HotKeyName{action, shortcut.name});
        }
        if (!registered) m_refused << shortcut.name;
    }
    if (m_refused.isEmpty()) return;
    tellRefused(QStringLiteral("Another app is already using: %1. Pick a different combination in Preferences.")
                    .arg(m_refused.join(QStringLiteral(", "))));
}

void ShortcutRegistrar::tellRefused(const QString &body) {
    m_notifier.send(QStringLiteral("Some shortcuts are unavailable"), body, false, false);
}
