#pragma once

#include "app/LateDeactivationGuard.h"
#include "app/StatusItemHost.h"
#include "app/StatusMenuModel.h"
#include "ui/MenuShortcutStyle.h"

#include <QElapsedTimer>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <optional>

class PermissionsSource;
class RecorderState;
class SettingsModel;
class StatusNotifierIcon;
class TrayHostWatcher;
class UploadProgressSource;

// The tray icon and its menu, drawn from the services' state through
// StatusMenuModel. The menu is rebuilt only when its entries or their
// enabled states change; titles that change alone (the upload's percentage,
// a new shortcut) are updated in place, the upload line at most a few times
// a second, so progress never closes a menu the user has open. The icon
// changes only when its picture does; the clock and percentage go into the
// tooltip, since a tray shows no text. A left click opens the menu as a
// right click does. Follows trays that start or quit after launch: a tray
// that appears gets the icon at once. Qt speaks to a StatusNotifierItem host
// only when one was there as its icon was made; for a host that comes later
// the icon is registered through our own StatusNotifierIcon.
class TrayStatusItem : public QObject, public StatusItemHost {
    Q_OBJECT
public:
    struct Sources {
        SettingsModel &settings;
        RecorderState &recorder;
        UploadProgressSource &uploads;
        PermissionsSource &permissions;
        // Reports trays that come and go; none: availability is read once.
        TrayHostWatcher *trayHosts = nullptr;
        // Our own icon for a StatusNotifierItem host that starts after the
        // tray icon was made (Qt's icon never reaches one); none: no such icon.
        StatusNotifierIcon *statusNotifier = nullptr;
    };
    struct UpdateAvailability {
        bool canCheck = false;
        QString reason;  // why not
    };
    // The upload line and the ring change no more often than this.
    static constexpr int kUploadLineIntervalMs = 250;

    explicit TrayStatusItem(Sources sources, QObject *parent = nullptr);

    // Whether an update check can start now; none means never.
    std::function<UpdateAvailability()> updateAvailability;
    // A menu entry was chosen.
    std::function<void(StatusMenuCommand)> onCommand;

    void createStatusItem() override;
    void updateStatusIcon() override;
    void rebuildStatusMenu() override;
    std::optional<QRect> anchorRect() const override;
    bool isTrayAvailable() const override { return m_trayAvailable; }

    // Whether a tray can show the icon now; Qt's answer unless set (tests).
    std::function<bool()> trayAvailability;
    // Opens the menu by the icon (or at the pointer when the tray does not
    // say where the icon is), as a left click on the icon does.
    void popUpMenu();
    // Whether the icon is shown through our own StatusNotifierIcon now.
    bool showsOwnStatusNotifier() const { return m_ownStatusNotifier; }

    // The state the icon and menu are drawn from, read now.
    StatusMenuState currentState() const;

    QSystemTrayIcon *tray() const { return m_tray; }
    QMenu *menu() { return &m_menu; }
    const LateDeactivationGuard &menuGuard() const { return m_menuGuard; }
    // What the menu and icon show now.
    const QList<StatusMenuEntry> &shownEntries() const { return m_entries; }
    const StatusButtonState &shownButton() const { return m_button; }
    // Counters for tests and the benchmark.
    int menuRebuilds() const { return m_rebuilds; }
    int iconChanges() const { return m_iconChanges; }

Q_SIGNALS:
    // The tray reports the icon can be shown (or the system has no tray).
    void ready();

private:
    bool readTrayAvailability() const;
    void trayHostsChanged();
    bool wantsOwnStatusNotifier() const;
    void showOwnStatusNotifierIcon();
    void showIcon(const StatusButtonState &state);
    void renderMenu(const QList<StatusMenuEntry> &entries);
    void applyTitles(const QList<StatusMenuEntry> &entries);
    void applyPendingTitles();

    Sources m_s;
    QSystemTrayIcon *m_tray = nullptr;
    // Before the menu: it outlives the menu that uses it.
    MenuShortcutStyle m_menuStyle;
    QMenu m_menu;
    LateDeactivationGuard m_menuGuard{m_menu};
    QList<StatusMenuEntry> m_entries;
    QList<QAction *> m_actions;
    std::optional<QList<StatusMenuEntry>> m_pendingTitles;
    QTimer m_titleTimer;
    QElapsedTimer m_sinceTitleUpdate;
    StatusButtonState m_button;
    StatusButtonState m_iconState;  // what the icon's picture shows
    bool m_iconShown = false;
    bool m_trayAvailable = true;
    bool m_qtTrayAvailable = true;          // Qt's own icon has a tray
    bool m_qtSpeaksStatusNotifier = false;  // a host was there as Qt's icon was made
    bool m_ownStatusNotifier = false;
    QTimer m_iconTimer;
    QElapsedTimer m_sinceIconChange;
    int m_rebuilds = 0;
    int m_iconChanges = 0;
};
