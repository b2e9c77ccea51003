#pragma once

#include "app/PlatformLoader.h"

#include <functional>
#include <memory>

class CaptureHistoryManager;
class PinnedImageManager;
class QuickAccessOverlayManager;
class ScreenshotManager;
class SnipUploader;
class StillCaptureModules;
struct CoreServices;

// Still capture: the screen and its windows, the screenshot service, the
// post-capture card's service and pinned snips.
struct StillCaptureAssembly {
    StillCaptureAssembly(const PlatformLoader &loader, CoreServices &core, SnipUploader &uploader,
                         std::function<CaptureHistoryManager *()> vault);
    ~StillCaptureAssembly();
    StillCaptureAssembly(const StillCaptureAssembly &) = delete;
    StillCaptureAssembly &operator=(const StillCaptureAssembly &) = delete;

    PlatformLoader::ScreenAccess screen;
    std::unique_ptr<ScreenshotManager> screenshots;
    std::unique_ptr<QuickAccessOverlayManager> quickAccess;
    std::unique_ptr<PinnedImageManager> pins;
    // The capture commands' view of the two services above.
    std::unique_ptr<StillCaptureModules> modules;
};
