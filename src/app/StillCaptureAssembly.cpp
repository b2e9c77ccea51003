#include "app/StillCaptureAssembly.h"

#include "app/CoreServices.h"
#include "app/StillCaptureModules.h"
#include "capture/PinnedImageManager.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"
#include "core/NotificationManager.h"
#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"

StillCaptureAssembly::StillCaptureAssembly(const PlatformLoader &loader, CoreServices &core, SnipUploader &uploader,
                                           std::function<CaptureHistoryManager *()> vault)
    : screen(loader.screenAccess()) {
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
