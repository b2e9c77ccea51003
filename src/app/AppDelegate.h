#pragma once

#include "app/InstanceRequest.h"

#include <QImage>
#include <QObject>
#include <QUrl>

class AppEvents;
class FloatingCards;
class HotKeyRegistrar;
class PermissionsSource;
class QuickAccessSource;
class RecorderState;
class SettingsModel;
class StartupServices;
class StatusItemHost;
class UploadProgressSource;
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
        QuickAccessSource &quickAccess;
        PermissionsSource &permissions;
        StartupServices &startup;
        HotKeyRegistrar &hotKeys;
        StatusItemHost &statusItem;
        WindowCoordinator &windows;
        FloatingCards &cards;
        AppEvents &events;
    };

    explicit AppDelegate(Services services, QObject *parent = nullptr);

    // The start-up sequence, in an order the rest of the application relies on.
    void applicationDidFinishLaunching();
    // The application became active again: grants changed elsewhere show at once.
    void applicationDidBecomeActive();

    // A request of a later launch, or of this one's command line.
    void handleRequest(const InstanceRequest &request);
    void handleUrl(const QString &text);
    void runAction(const QString &name);
    // A second launch without arguments.
    bool applicationShouldHandleReopen();

    void triggerFullSnip();
    void triggerAreaSnip();
    void triggerScrollSnip();
    void stopRecordingFromShortcut();

    // The quick-access card's Annotate: hands the capture to the editor.
    void annotateFromCard(const QImage &image, bool isScrollSnip);

private:
    void repairRetention();
    void subscribe();
    void observeEvents();
    void refreshStatusItem(bool menuToo);

    Services m_s;
};
