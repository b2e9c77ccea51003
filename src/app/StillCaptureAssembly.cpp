#include "app/StillCaptureAssembly.h"

#include "app/CoreServices.h"
#include "app/StillCaptureModules.h"
#include "capture/PinnedImageManager.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"
#include "core/NotificationManager.h"
#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"

namespace {

// The desktop portal may say no (or nobody answers it): the user hears why
// nothing was captured.
PlatformLoader::GrabRefusalHandler noticeOfRefusals(CoreServices &core) {
    return [notifications = core.notifications.get()](const GrabError &error) {
        notifications->send(QStringLiteral("Screen Capture Unavailable"),
                            error.code == GrabError::Code::noDisplay
                                ? QStringLiteral("This Wayland session has no desktop portal for screenshots.")
                                : QStringLiteral("Your desktop didn\u2019t allow the screenshot."),
                            false, true);
    };
}

}  // namespace

StillCaptureAssembly::StillCaptureAssembly(const PlatformLoader &loader, CoreServices &core, SnipUploader &uploader,
                                           std::function<CaptureHistoryManager *()> vault)
    : screen(loader.screenAccess(noticeOfRefusals(core))) {
    screenshots = std::make_unique<ScreenshotManager>(*screen.grabber, *screen.windows);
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
