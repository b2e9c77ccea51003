#pragma once

#include "app/InstanceRequest.h"
#include "app/StatusMenuModel.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>

class AppEvents;
class CaptureCommands;
class FloatingCards;
class HotKeyRegistrar;
class PermissionsSource;
class QuickAccessOverlayManager;
class RecorderState;
class SettingsModel;
class SignInHandoff;
class StartupServices;
class StatusItemHost;
class UploadProgressSource;
class VideoUploadCommands;
class WindowCoordinator;

// The application's life cycle: the start-up sequence, the subscriptions
// through which the services' state drives the tray, the windows and the
// cards, the application's own notifications, and the requests of later
// launches (reopen, a quibra:// link, a named action). Owned by the Application;
// main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsModel &settings;
        RecorderState &recorder;
        UploadProgressSource &uploads;
        QuickAccessOverlayManager &quickAccess;
        PermissionsSource &permissions;
        StartupServices &startup;
        HotKeyRegistrar &hotKeys;
        StatusItemHost &statusItem;
        WindowCoordinator &windows;
        FloatingCards &cards;
        AppEvents &events;
        CaptureCommands &commands;
        VideoUploadCommands &videoUploads;
        SignInHandoff &signIn;
    };

    explicit AppDelegate(Services services, QObject *parent = nullptr);

    // "Check for Updates…" and "Quit Quibra"; the composition root sets them.
    std::function<void()> onCheckForUpdates;
    std::function<void()> onQuit;
    // A notice to the user (title, body), for the one that says where the
    // application is on a desktop without a tray.
    std::function<void(const QString &, const QString &)> notify;

    // The start-up sequence, in an order the rest of the application relies on.
    void applicationDidFinishLaunching();
    // The application became active again: grants changed elsewhere show at once.
    void applicationDidBecomeActive();

    // A request of a later launch, or of this one's command line.
    void handleRequest(const InstanceRequest &request);
    void handleUrl(const QString &text);
    // The actions `quibra --action` and the global shortcuts run.
    void runAction(const QString &name);
    // A tray menu entry was chosen.
    void runMenuCommand(StatusMenuCommand command);
    // A second launch without arguments.
    bool applicationShouldHandleReopen();

    // The quick-access card's Annotate: hands the capture to the editor.
    void annotateFromCard(const QImage &image, bool isScrollSnip);

private:
    void repairRetention();
    // The first-run window, when screen capture is not possible.
    void showOnboardingIfNeeded();
    void subscribe();
    void observeEvents();
    void refreshStatusItem(bool menuToo);
    // Without a tray the Capture Vault window, with the tray's menu in its
    // toolbar, is where the application shows itself.
    void trayAvailabilityChanged(bool available);
    void showWithoutTray();

    Services m_s;
    bool m_toldNoTray = false;
};
