#include "app/StillCaptureAssembly.h"

#include "app/CoreServices.h"
#include "app/StillCaptureModules.h"
#include "capture/PinnedImageManager.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"
#include "core/NotificationManager.h"
#include "core/ScreenSharingNotice.h"
#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"

namespace {

// The desktop portal may fail, say no, or not answer: the user hears which,
// and what to install when there is no portal at all.
PlatformLoader::GrabRefusalHandler noticeOfRefusals(CoreServices &core) {
    // Told on the grabbing thread; the notice goes out from the main thread.
    return [notifications = core.notifications.get()](const GrabError &error) {
        const auto failure = ScreenSharingNotice::failureOf(error);
        const QString body = ScreenSharingNotice::body(failure.value_or(ScreenSharingNotice::Failure::failed));
        QMetaObject::invokeMethod(
            notifications,
            [notifications, body] {
                notifications->send(QStringLiteral("Screen Capture Unavailable"), body, false, true);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace

StillCaptureAssembly::StillCaptureAssembly(const PlatformLoader &loader, CoreServices &core, SnipUploader &uploader,
                                           std::function<CaptureHistoryManager *()> vault)
    : screen(loader.screenAccess(noticeOfRefusals(core))) {
    screenshots = std::make_unique<ScreenshotManager>(*screen.grabber, *screen.windows);
    // A capture that ends with nothing the user did not choose: they hear
    // that nothing came, and why. Critical, so a desktop without a
    // notification daemon still shows it.
    const auto tell = [notifications = core.notifications.get()](const QString &body) {
        return [notifications, body] { notifications->send(QStringLiteral("Capture Not Started"), body, false, true); };
    };
    QObject::connect(screenshots.get(), &ScreenshotManager::requestTurnedAway, core.notifications.get(),
                     tell(QStringLiteral("The desktop is still answering the capture before. Try again in a moment.")));
    QObject::connect(screenshots.get(), &ScreenshotManager::grabFailed, core.notifications.get(),
                     tell(QStringLiteral("The screen could not be read. Try again in a moment.")));
    QObject::connect(
        screenshots.get(), &ScreenshotManager::selectionInputRefused, core.notifications.get(),
        tell(QStringLiteral("Another program holds the keyboard or pointer. Close its menu and try again.")));
    QuickAccessOverlayManager::Services services(*core.settings, *core.clipboard, uploader);
    services.vault = std::move(vault);
    services.notifier = core.notifications.get();
    quickAccess = std::make_unique<QuickAccessOverlayManager>(std::move(services));
    QuickAccessOverlayManager::setShared(quickAccess.get());
    pins = std::make_unique<PinnedImageManager>(*core.clipboard);
    PinnedImageManager::setShared(pins.get());
    modules = std::make_unique<StillCaptureModules>(*screenshots, *quickAccess);
}

StillCaptureAssembly::~StillCaptureAssembly() = default;
