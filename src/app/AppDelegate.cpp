#include "app/AppDelegate.h"

#include "platform/MultimediaModule.h"
#include "support/WorkerPool.h"

#include "app/CaptureCommands.h"
#include "app/FloatingCards.h"
#include "app/SignInHandoff.h"
#include "cloud/VideoUploadCommands.h"
#include "core/AppEvents.h"
#include "support/AppLog.h"
#include "core/HotKeyRegistrar.h"
#include "core/PermissionsSource.h"
#include "recording/session/RecorderState.h"
#include "core/SettingsModel.h"
#include "app/StartupServices.h"
#include "app/StatusItemHost.h"
#include "app/UploadProgressSource.h"
#include "app/WindowCoordinator.h"
#include "capture/QuickAccessOverlayManager.h"
#include "support/Observe.h"
#include "ui/AppIconImages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace {
constexpr const char *kRetentionKey = "historyRetentionDays";
}  // namespace

AppDelegate::AppDelegate(Services services, QObject *parent) : QObject(parent), m_s(services) {}

void AppDelegate::applicationDidFinishLaunching() {
    QElapsedTimer launchTime;
    launchTime.start();
    const QString version = QApplication::applicationVersion();
    logg(LogArea::app,
         QStringLiteral("──── Quibra %1 launched").arg(version.isEmpty() ? QStringLiteral("?") : version));
    // The application lives in the tray: closing its last window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    repairRetention();
    m_s.startup.beginSourceTracking();
    // The queue sends once the account's key is read: soon when jobs from
    // an earlier run wait, else when something first needs the key (the
    // secret service's client loads with it).
    m_s.settings.whenLicenseKeyLoaded(this, [this](const QString &key) { m_s.startup.resumeSyncQueue(key); });
    if (m_s.startup.syncQueueHasJobs()) m_s.settings.readLicenseKeySoon();
    m_s.startup.startUpdates();
    m_s.statusItem.createStatusItem();
    m_s.statusItem.updateStatusIcon();
    m_s.statusItem.rebuildStatusMenu();
    // The application's icon is an SVG drawn at every size a window manager
    // may ask for: drawn on a worker, then set; windows that are open by
    // then get it as well.
    WorkerPool::start([] {
        const QList<QImage> images = AppIconImages::render(QStringLiteral(":/icons/quibra.svg"));
        if (images.isEmpty()) return;
        // The application object outlives the pool's jobs.
        QMetaObject::invokeMethod(
            qApp, [images] { QApplication::setWindowIcon(AppIconImages::icon(images)); }, Qt::QueuedConnection);
    });
    subscribe();
    observeEvents();
    m_s.hotKeys.registerGlobalHotkeys();
    m_s.startup.openCaptureVault();
    m_s.startup.sweepOrphanedUploadBodies();
    // The checks ask the X server, the sound server and the camera: off the
    // main thread, so the tray icon docks without waiting for them. The
    // first-run window follows their first answer.
    connect(&m_s.permissions, &PermissionsSource::grantedChanged, this, &AppDelegate::showOnboardingIfNeeded,
            Qt::SingleShotConnection);
    m_s.permissions.refreshInBackground();
    observe(&m_s.permissions, &PermissionsSource::grantedChanged, this, [this] { m_s.statusItem.rebuildStatusMenu(); });
    m_s.statusItem.onTrayAvailabilityChanged = [this](bool available) { trayAvailabilityChanged(available); };
    if (!m_s.statusItem.isTrayAvailable()) showWithoutTray();
    logg(LogArea::app,
         QStringLiteral("launch finished — %1ms").arg(double(launchTime.nsecsElapsed()) / 1e6, 0, 'f', 0));
}

void AppDelegate::showOnboardingIfNeeded() {
    if (!m_s.permissions.needsOnboarding()) return;
    logg(LogArea::app, QStringLiteral("onboarding — Screen Recording not granted, showing permissions window"));
    m_s.windows.showOnboardingWindow();
}

void AppDelegate::repairRetention() {
    // 31 days was once stored by a choice the settings no longer offer.
    QSettings &store = m_s.settings.store();
    if (store.value(QLatin1String(kRetentionKey)).toInt() != 31) return;
    m_s.settings.setHistoryRetentionDays(180);
    logg(LogArea::app, QStringLiteral("retention default repaired — 31 (unselectable) → 180 days"));
}

void AppDelegate::trayAvailabilityChanged(bool available) {
    if (!available) {
        showWithoutTray();
        return;
    }
    // The icon holds the menu again; an open vault window stays open.
    m_s.windows.setShellMenuShown(false);
}

void AppDelegate::showWithoutTray() {
    logg(LogArea::app, QStringLiteral("no tray host — Capture Vault window shown with the application menu"));
    m_s.windows.setShellMenuShown(true);
    m_s.windows.showCaptureHistoryWindow();
    if (m_toldNoTray) return;
    m_toldNoTray = true;
    if (notify) {
        notify(QStringLiteral("Quibra Is Running"),
               QStringLiteral("Your desktop shows no tray icons, so Quibra opened its Capture Vault window. The "
                              "Quibra menu button in its toolbar holds every command. Start Quibra again to bring "
                              "the window back."));
    }
}

void AppDelegate::refreshStatusItem(bool menuToo) {
    m_s.statusItem.updateStatusIcon();
    if (menuToo) m_s.statusItem.rebuildStatusMenu();
}

void AppDelegate::subscribe() {
    RecorderState *recorder = &m_s.recorder;
    observe(recorder, &RecorderState::isRecordingChanged, this, [this] {
        refreshStatusItem(true);
        // The trim window (or a vault preview) plays the take next.
        if (m_s.recorder.isRecording()) MultimediaModule::warmUpInBackground();
    });
    observe(recorder, &RecorderState::recordingTimeChanged, this, [this] { refreshStatusItem(false); });
    observe(recorder, &RecorderState::isPausedChanged, this, [this] { refreshStatusItem(true); });
    observe(&m_s.uploads, &UploadProgressSource::activeVideoUploadChanged, this, [this] { refreshStatusItem(true); });
    observe(&m_s.uploads, &UploadProgressSource::uploadsChanged, this,
            [this] { m_s.cards.syncUploadProgressWindow(); });
    // Hiding every entry from the card itself must close the card too.
    QObject::connect(
        &m_s.uploads, &UploadProgressSource::hiddenChanged, this, [this] { m_s.cards.syncUploadProgressWindow(); },
        Qt::QueuedConnection);
    observe(&m_s.quickAccess, &QuickAccessOverlayManager::currentItemChanged, this,
            [this] { m_s.cards.syncQuickAccessWindow(); });
    QPointer<AppDelegate> self(this);
    m_s.quickAccess.onOpenEditor = [self](const QImage &image, bool isScrollSnip, std::optional<QUuid> recordID) {
        // On a later turn, so the caller's own work ends first.
        QMetaObject::invokeMethod(
            self,
            [self, image, isScrollSnip, recordID] {
                if (self) self->m_s.commands.openEditor(image, isScrollSnip, recordID, std::nullopt);
            },
            Qt::QueuedConnection);
    };
    m_s.cards.onAnnotate = [self](const QImage &image, bool isScrollSnip) {
        if (self) self->annotateFromCard(image, isScrollSnip);
    };
    observe(recorder, &RecorderState::isTrimOpenChanged, this, [this] {
        if (m_s.recorder.isTrimOpen()) {
            m_s.windows.showTrimWindow();
        } else {
            m_s.windows.closeTrimWindow();
        }
    });
}

void AppDelegate::observeEvents() {
    AppEvents *events = &m_s.events;
    auto on = [this, events](auto signal, auto handler) {
        QObject::connect(events, signal, this, handler, Qt::QueuedConnection);
    };
    on(&AppEvents::openAboutWindow, [this] { m_s.windows.showAboutWindow(); });
    on(&AppEvents::openEditorWindow, [this] { m_s.windows.showEditorWindow(m_s.recorder.currentImage); });
    on(&AppEvents::openRecorderWindow, [this] { m_s.windows.showRecorderWindow(); });
    on(&AppEvents::openSettingsWindow, [this](const QString &tab) { m_s.windows.showSettingsWindow(tab); });
    on(&AppEvents::triggerAreaSnip, [this] { m_s.commands.triggerAreaSnip(); });
    on(&AppEvents::openOnboardingWindow, [this] { m_s.windows.showOnboardingWindow(); });
    on(&AppEvents::hotkeysDidChange, [this] {
        m_s.hotKeys.registerGlobalHotkeys();
        m_s.statusItem.rebuildStatusMenu();
    });
}

void AppDelegate::applicationDidBecomeActive() {
    // The checks ask the X server and the sound server: off the main thread.
    m_s.permissions.refreshInBackground();
}

void AppDelegate::handleRequest(const InstanceRequest &request) {
    switch (request.kind) {
        case InstanceRequest::Kind::reopen:
            applicationShouldHandleReopen();
            break;
        case InstanceRequest::Kind::openUrl:
            handleUrl(request.value);
            break;
        case InstanceRequest::Kind::runAction:
            runAction(request.value);
            break;
    }
}

bool AppDelegate::applicationShouldHandleReopen() {
    return m_s.windows.handleReopen();
}

void AppDelegate::handleUrl(const QString &text) {
    m_s.signIn.handleIncomingURL(text);
}

void AppDelegate::runAction(const QString &name) {
    CaptureCommands &commands = m_s.commands;
    static const QStringList known{QStringLiteral("full-snip"),      QStringLiteral("area-snip"),
                                   QStringLiteral("scroll-snip"),    QStringLiteral("start-recording"),
                                   QStringLiteral("stop-recording"), QStringLiteral("capture-vault")};
    // Where a request went is traced from here: each one that came is named.
    if (known.contains(name)) logg(LogArea::app, QStringLiteral("action requested — %1").arg(name));
    if (name == QLatin1String("full-snip")) {
        commands.triggerFullSnip();
    } else if (name == QLatin1String("area-snip")) {
        commands.triggerAreaSnip();
    } else if (name == QLatin1String("scroll-snip")) {
        commands.triggerScrollSnip();
    } else if (name == QLatin1String("start-recording")) {
        commands.startRecordingFromShortcut();
    } else if (name == QLatin1String("stop-recording")) {
        commands.stopRecordingFromShortcut();
    } else if (name == QLatin1String("capture-vault")) {
        m_s.windows.showCaptureHistoryWindow();
    } else {
        logg(LogArea::app, QStringLiteral("ignored an unknown action"));
    }
}

void AppDelegate::runMenuCommand(StatusMenuCommand command) {
    CaptureCommands &commands = m_s.commands;
    switch (command) {
        case StatusMenuCommand::none:
        case StatusMenuCommand::uploadLine:
            break;
        case StatusMenuCommand::newSnip:
            commands.triggerFullSnip();
            break;
        case StatusMenuCommand::selectArea:
            commands.triggerAreaSnip();
            break;
        case StatusMenuCommand::scrollSnip:
            commands.triggerScrollSnip();
            break;
        case StatusMenuCommand::pasteSnip:
            commands.pasteSnip();
            break;
        case StatusMenuCommand::togglePause:
            commands.togglePauseFromMenu();
            break;
        case StatusMenuCommand::stopRecording:
            commands.stopRecordingFromMenu();
            break;
        case StatusMenuCommand::recordScreen:
            commands.recordScreen();
            break;
        case StatusMenuCommand::uploadVideo:
            m_s.videoUploads.uploadVideoFromDisk();
            break;
        case StatusMenuCommand::captureVault:
            m_s.windows.showCaptureHistoryWindow();
            break;
        case StatusMenuCommand::openOnboarding:
            m_s.windows.showOnboardingWindow();
            break;
        case StatusMenuCommand::openAbout:
            m_s.windows.showAboutWindow();
            break;
        case StatusMenuCommand::checkForUpdates:
            if (onCheckForUpdates) onCheckForUpdates();
            break;
        case StatusMenuCommand::openSettings:
            m_s.windows.showSettingsWindow(QString());
            break;
        case StatusMenuCommand::quit:
            if (onQuit) onQuit();
            break;
    }
}

void AppDelegate::annotateFromCard(const QImage &image, bool isScrollSnip) {
    const auto &item = m_s.quickAccess.currentItem();
    const std::optional<QUuid> recordID = item ? item->historyRecordID : std::nullopt;
    m_s.commands.openEditor(image, isScrollSnip, recordID, std::nullopt);
}
