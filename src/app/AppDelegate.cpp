#include "app/AppDelegate.h"

#include "core/AppEvents.h"
#include "support/AppLog.h"
#include "app/FloatingCards.h"
#include "core/HotKeyRegistrar.h"
#include "core/PermissionsSource.h"
#include "app/RecorderState.h"
#include "core/SettingsModel.h"
#include "app/StartupServices.h"
#include "app/StatusItemHost.h"
#include "app/UploadProgressSource.h"
#include "app/WindowCoordinator.h"
#include "capture/QuickAccessOverlayManager.h"
#include "support/Observe.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
constexpr const char *kRetentionKey = "historyRetentionDays";

void notAvailable(const QString &command) {
    logg(LogArea::app, QStringLiteral("%1 — not available in this build yet").arg(command));
}
}  // namespace

AppDelegate::AppDelegate(Services services, QObject *parent) : QObject(parent), m_s(services) {}

void AppDelegate::applicationDidFinishLaunching() {
    const QString version = QApplication::applicationVersion();
    logg(LogArea::app,
         QStringLiteral("──── Quibra %1 launched").arg(version.isEmpty() ? QStringLiteral("?") : version));
    // The application lives in the tray: closing its last window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    repairRetention();
    m_s.startup.beginSourceTracking();
    const QString iconPath = QStringLiteral(":/icons/quibra.svg");
    if (QFile::exists(iconPath)) QApplication::setWindowIcon(QIcon(iconPath));
    m_s.startup.resumeSyncQueue(m_s.settings.licenseKey());
    m_s.startup.startUpdates();
    m_s.statusItem.createStatusItem();
    m_s.statusItem.updateStatusIcon();
    m_s.statusItem.rebuildStatusMenu();
    subscribe();
    observeEvents();
    m_s.hotKeys.registerGlobalHotkeys();
    m_s.startup.openCaptureVault();
    m_s.startup.sweepOrphanedUploadBodies();
    m_s.permissions.refresh();
    observe(&m_s.permissions, &PermissionsSource::grantedChanged, this, [this] { m_s.statusItem.rebuildStatusMenu(); });
    if (m_s.permissions.needsOnboarding()) {
        logg(LogArea::app, QStringLiteral("onboarding — Screen Recording not granted, showing permissions window"));
        m_s.windows.showOnboardingWindow();
    }
}

void AppDelegate::repairRetention() {
    // 31 days was once stored by a choice the settings no longer offer.
    QSettings &store = m_s.settings.store();
    if (store.value(QLatin1String(kRetentionKey)).toInt() != 31) return;
    m_s.settings.setHistoryRetentionDays(180);
    logg(LogArea::app, QStringLiteral("retention default repaired — 31 (unselectable) → 180 days"));
}

void AppDelegate::refreshStatusItem(bool menuToo) {
    m_s.statusItem.updateStatusIcon();
    if (menuToo) m_s.statusItem.rebuildStatusMenu();
}

void AppDelegate::subscribe() {
    RecorderState *recorder = &m_s.recorder;
    observe(recorder, &RecorderState::isRecordingChanged, this, [this] { refreshStatusItem(true); });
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
                if (self) self->openEditor(image, isScrollSnip, recordID);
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
    on(&AppEvents::triggerAreaSnip, [this] { triggerAreaSnip(); });
    on(&AppEvents::openOnboardingWindow, [this] { m_s.windows.showOnboardingWindow(); });
    on(&AppEvents::hotkeysDidChange, [this] {
        m_s.hotKeys.registerGlobalHotkeys();
        m_s.statusItem.rebuildStatusMenu();
    });
}

void AppDelegate::applicationDidBecomeActive() {
    m_s.permissions.refresh();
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
    // The link comes from another process: it is checked here, and never
    // logged, since it may carry a sign-in token.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("quibra") || url.host() != QLatin1String("auth")) {
        logg(LogArea::app, QStringLiteral("ignored a link that is not a sign-in link"));
        return;
    }
    static const QRegularExpression tokenShape(QStringLiteral("^[a-f0-9]{64}$"));
    const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (!tokenShape.match(token).hasMatch()) {
        logg(LogArea::app, QStringLiteral("sign-in hand-off: URL missing a well-formed token"));
        return;
    }
    notAvailable(QStringLiteral("sign-in hand-off"));
}

void AppDelegate::runAction(const QString &name) {
    if (name == QLatin1String("full-snip")) {
        triggerFullSnip();
    } else if (name == QLatin1String("area-snip")) {
        triggerAreaSnip();
    } else if (name == QLatin1String("scroll-snip")) {
        triggerScrollSnip();
    } else if (name == QLatin1String("start-recording")) {
        Q_EMIT m_s.events.openRecorderWindow();
    } else if (name == QLatin1String("stop-recording")) {
        stopRecordingFromShortcut();
    } else if (name == QLatin1String("capture-vault")) {
        m_s.windows.showCaptureHistoryWindow();
    } else {
        logg(LogArea::app, QStringLiteral("ignored an unknown action"));
    }
}

bool AppDelegate::ensureScreenRecording() {
    if (m_s.permissions.screenRecordingGranted()) return true;
    logg(LogArea::app, QStringLiteral("capture blocked — Screen Recording not granted"));
    m_s.permissions.refresh();
    m_s.windows.showOnboardingWindow();
    return false;
}

void AppDelegate::triggerFullSnip() {
    if (!fullSnipCommand) {
        notAvailable(QStringLiteral("full-display snip"));
        return;
    }
    if (ensureScreenRecording()) fullSnipCommand();
}
void AppDelegate::triggerAreaSnip() {
    if (!areaSnipCommand) {
        notAvailable(QStringLiteral("area snip"));
        return;
    }
    if (ensureScreenRecording()) areaSnipCommand();
}
void AppDelegate::triggerScrollSnip() {
    notAvailable(QStringLiteral("Scroll Snip"));
}

void AppDelegate::stopRecordingFromShortcut() {
    if (!m_s.recorder.isRecording()) return;
    notAvailable(QStringLiteral("stop recording"));
}

void AppDelegate::annotateFromCard(const QImage &image, bool isScrollSnip) {
    const auto &item = m_s.quickAccess.currentItem();
    openEditor(image, isScrollSnip, item ? item->historyRecordID : std::nullopt);
}

void AppDelegate::openEditor(const QImage &image, bool isScrollSnip, std::optional<QUuid> recordID) {
    logg(LogArea::editor,
         QStringLiteral("openEditor %1pt, scrollSnip=%2, record=%3, edits=0")
             .arg(logDescription(image.deviceIndependentSize()),
                  isScrollSnip ? QStringLiteral("true") : QStringLiteral("false"),
                  recordID ? recordID->toString(QUuid::WithoutBraces).left(8).toUpper() : QStringLiteral("none")));
    RecorderState &recorder = m_s.recorder;
    recorder.currentImage = image;
    recorder.currentImageIsScrollSnip = isScrollSnip;
    recorder.currentRecordID = recordID;
    recorder.setEditorOpen(true);
    m_s.windows.showEditorWindow(image);
}
