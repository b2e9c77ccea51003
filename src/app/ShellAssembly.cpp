#include "app/ShellAssembly.h"

#include "app/AppDelegate.h"
#include "app/CaptureCommands.h"
#include "app/CaptureSourceService.h"
#include "app/CaptureWindowContents.h"
#include "app/CoreServices.h"
#include "app/FloatingCards.h"
#include "app/MediaVideoFileProbe.h"
#include "app/PendingStartupServices.h"
#include "app/PlatformLoader.h"
#include "app/RecordingAssembly.h"
#include "app/ScrollSnipAssembly.h"
#include "app/ScrollSnipModule.h"
#include "app/ShortcutRegistrar.h"
#include "app/SignInHandoff.h"
#include "app/StillCaptureAssembly.h"
#include "app/StillCaptureModules.h"
#include "app/TrayStatusItem.h"
#include "app/UploadProgressSource.h"
#include "app/UploadServices.h"
#include "cloud/VideoUploadCommands.h"
#include "app/VideoUploadProgressSource.h"
#include "app/WindowCoordinator.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoUploadManager.h"
#include "core/AppEvents.h"
#include "core/GlobalHotKeyManager.h"
#include "core/NotificationManager.h"
#include "core/PendingSignIn.h"
#include "core/PermissionsManager.h"
#include "core/PermissionsManagerSource.h"
#include "core/SettingsModel.h"
#include "core/UpdateManager.h"
#include "platform/DesktopNotices.h"
#include "platform/TrayHostWatcher.h"
#include "platform/dbus/StatusNotifierIcon.h"
#include "recording/session/RecorderManager.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/TakeUnderway.h"

#include <QApplication>
#include <QTimer>

namespace {

// How long a notification daemon may take from its answer to its popup.
constexpr int kNoticeSettleMs = 400;

}  // namespace

ShellAssembly::ShellAssembly(Needs needs) {
    CoreServices &core = needs.core;
    contents = std::make_unique<CaptureWindowContents>(*needs.still.quickAccess, *core.settings, AppEvents::shared());
    contents->uploads = needs.uploads.center.get();
    windows = std::make_unique<WindowCoordinator>(*needs.recording.recorder, *core.permissionsSource, *contents);
    cards =
        std::make_unique<FloatingCards>(*core.settings, *needs.uploads.progress, *needs.still.quickAccess, *contents);
    placeCardsClearOfNotices(needs);
    placeCardsAroundTakes(needs);
    makeCommands(needs);
    makeStatusItem(needs);
    routeNotices(needs);
}

ShellAssembly::~ShellAssembly() = default;

// Cards go clear of the desktop's notices, and a notice that pops up over
// a card (ours, sent with the card it speaks of) moves that card aside.
void ShellAssembly::placeCardsClearOfNotices(Needs &needs) {
    desktopNotices = needs.loader.desktopNotices();
    DesktopNotices *notices = desktopNotices.get();
    cards->desktopNotices = [notices] { return notices->frames(); };
    QObject::connect(notices, &DesktopNotices::changed, cards.get(),
                     [shown = cards.get()] { shown->keepClearOfNotices(); });
}

// Cards keep out of a take's picture and off its bar; when a countdown or a
// take starts or ends they are placed again (shown once it ends if there was
// no room). Desktop notices that can wait are held for as long as the take
// is under way: the notification daemon may draw them over the recorded
// region.
void ShellAssembly::placeCardsAroundTakes(Needs &needs) {
    RecordingOverlays *overlays = needs.recording.overlays.get();
    RecorderManager *session = needs.recording.session;
    NotificationManager *notifications = needs.core.notifications.get();
    cards->keepClear = [overlays] { return overlays ? overlays->keepClear() : QList<QRect>(); };
    const auto placeCards = [shown = cards.get()] {
        shown->syncQuickAccessWindow();
        shown->syncUploadProgressWindow();
    };
    auto *underway = new TakeUnderway(*session, *overlays, session);
    QObject::connect(underway, &TakeUnderway::underwayChanged, notifications, [notifications](bool held) {
        if (held)
            notifications->holdNotices();
        else
            notifications->releaseHeldNotices();
    });
    QObject::connect(underway, &TakeUnderway::underwayChanged, cards.get(), placeCards);
    QObject::connect(session, &RecorderState::isRecordingChanged, cards.get(), placeCards);
    QObject::connect(session, &RecorderState::isStartingRecordingChanged, cards.get(), placeCards);
}

// The commands: screenshots, Scroll Snips, the post-capture actions, the
// capture source, the video uploader and sign-in links.
void ShellAssembly::makeCommands(Needs &needs) {
    CoreServices &core = needs.core;
    PermissionsManager &permissions = *core.permissions;
    commands = std::make_unique<CaptureCommands>(CaptureCommands::Services{*core.settings, *needs.recording.recorder,
                                                                           *core.permissionsSource, *windows,
                                                                           *core.notifications, AppEvents::shared()});
    commands->modules.captureSource = core.captureSourceService.get();
    if (needs.loader.screenThroughPortal()) {
        // The desktop's portal asks for itself at each capture, and a capture
        // it cannot serve says so (naming what is missing): nothing is probed
        // ahead, which would wait on the portal on this thread.
        commands->screenRecordingGrantedNow = [] { return true; };
        commands->snipsHoldTheQuit = false;
        windows->screenAskedPerCapture = true;
    } else {
        commands->screenRecordingGrantedNow = [&permissions] {
            return permissions.checkNow(Permission::screenRecording);
        };
    }
    commands->loadEditable = [vault = needs.vault](const CaptureHistoryRecord &record) {
        CaptureHistoryManager *store = vault();
        return store ? store->editable(record) : std::nullopt;
    };
    commands->modules.screenshots = needs.still.modules.get();
    commands->modules.quickAccess = needs.still.modules.get();
    commands->modules.scrollSnips = needs.scroll.module.get();
    videoProbe = std::make_unique<MediaVideoFileProbe>();
    videoUploads = std::make_unique<VideoUploadCommands>(
        *core.settings, [windows = windows.get()](const QString &tab) { windows->showSettingsWindow(tab); },
        *core.notifications);
    videoUploads->probe = videoProbe.get();
    videoUploads->uploader = needs.uploads.videoProgress;
    contents->pauseVideoUpload = [manager = needs.uploads.videoUploadManager.get()] { manager->pauseActiveUpload(); };
    signIn = std::make_unique<SignInHandoff>(*core.settings, *core.notifications, *core.pendingSignIn);
    signIn->openSettings = [](const QString &tab) { Q_EMIT AppEvents::shared().openSettingsWindow(tab); };
}

// The status item (the Capture Vault window shows the same menu without a
// tray), the global shortcuts and the delegate that runs what they ask.
void ShellAssembly::makeStatusItem(Needs &needs) {
    CoreServices &core = needs.core;
    trayHosts = needs.loader.trayHosts();
    ownStatusNotifier = needs.loader.statusNotifierIcon();
    statusItem = std::make_unique<TrayStatusItem>(
        TrayStatusItem::Sources{*core.settings, *needs.recording.recorder, *needs.uploads.progress,
                                *core.permissionsSource, trayHosts.get(), ownStatusNotifier.get()});
    windows->setShellMenu(statusItem->menu());
    statusItem->updateAvailability = [updates = needs.updates] {
        const UpdateManager *manager = updates();
        if (!manager) return TrayStatusItem::UpdateAvailability{false, QString()};
        return TrayStatusItem::UpdateAvailability{manager->canCheckForUpdates(), manager->unavailableReason()};
    };
    windows->statusAnchor = [item = statusItem.get()] { return item->anchorRect(); };
    shortcuts = std::make_unique<ShortcutRegistrar>(*core.hotKeys, *core.settings, *core.notifications,
                                                    [this](const QString &action) {
                                                        if (delegate) delegate->runAction(action);
                                                    });
    delegate = std::make_unique<AppDelegate>(
        AppDelegate::Services{*core.settings, *needs.recording.recorder, *needs.uploads.progress,
                              *needs.still.quickAccess, *core.permissionsSource, needs.startup, *shortcuts, *statusItem,
                              *windows, *cards, AppEvents::shared(), *commands, *videoUploads, *signIn});
    delegate->onCheckForUpdates = [updates = needs.updates] {
        if (UpdateManager *manager = updates()) manager->checkForUpdates();
    };
    delegate->onQuit = [] { QApplication::quit(); };
    // Not critical: without a notification service the critical fallback
    // would show it as a failed upload; the window it speaks of is on
    // screen anyway.
    NotificationManager *notifications = core.notifications.get();
    delegate->notify = [notifications](const QString &title, const QString &body) {
        notifications->send(title, body, false, false);
    };
    statusItem->onCommand = [this](StatusMenuCommand command) { delegate->runMenuCommand(command); };
}

// Failures the user must hear about go out as critical notices; without a
// notification service they appear as a message in the upload HUD, under
// the notice's own title (a refused delete or a full disk is no failed
// upload).
void ShellAssembly::routeNotices(Needs &needs) {
    NotificationManager *notifications = needs.core.notifications.get();
    auto tell = [notifications](const QString &message) {
        notifications->send(QStringLiteral("Quibra"), message, false, true);
    };
    SettingsModel *settings = needs.core.settings.get();
    QObject::connect(settings, &SettingsModel::launchAtStartupFailed, notifications, tell);
    QObject::connect(settings, &SettingsModel::licenseKeySaveFailed, notifications, tell);
    // The notification daemon stacks its popups over everything; the
    // upload card is raised again, at once and once the popup is surely
    // mapped (daemons answer before they draw), so a notice never hides a
    // running transfer.
    QObject::connect(notifications, &NotificationManager::noticeShown, cards.get(), [shown = cards.get()] {
        shown->raiseUploadWindow();
        QTimer::singleShot(kNoticeSettleMs, shown, [shown] { shown->raiseUploadWindow(); });
    });
    QObject::connect(notifications, &NotificationManager::criticalNotice, needs.uploads.center.get(),
                     [center = needs.uploads.center.get()](const QString &title, const QString &body) {
                         center->showNotice(title, body);
                     });
}
