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
    // A capture asked for while the desktop still had not answered the one
    // before: the user hears that nothing came, and why.
    QObject::connect(screenshots.get(), &ScreenshotManager::requestTurnedAway, core.notifications.get(),
                     [notifications = core.notifications.get()] {
                         notifications->send(QStringLiteral("Capture Not Started"),
                                             QStringLiteral("The desktop is still answering the capture before. "
                                                            "Try again in a moment."),
                                             false, true);
                     });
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
