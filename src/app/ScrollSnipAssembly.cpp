#include "app/ScrollSnipAssembly.h"

#include "app/CoreServices.h"
#include "app/PlatformLoader.h"
#include "app/ScrollSnipModule.h"
#include "core/PermissionsManager.h"
#include "core/SettingsModel.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScrollInput.h"
#include "platform/WindowSystem.h"
#include "scroll/ManualCaptureSession.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollSelectionOverlay.h"
#include "scroll/ScrollingScreenshotManager.h"

ScrollSnipAssembly::ScrollSnipAssembly(const PlatformLoader &loader, CoreServices &core, ScreenGrabber &stills) {
    input = loader.scrollInput();
    // The first frame may wait on the desktop's monitor chooser.
    frames = std::make_unique<ScreenScrollFrameGrabber>(
        loader.scrollFrameGrabbers(), ScreenScrollFrameGrabber::kDefaultBound,
        std::max<std::chrono::milliseconds>(ScreenScrollFrameGrabber::kDefaultBound, loader.streamChooserWait()));
    frames->setFrameLag(loader.scrollFrameLag());
    clock = std::make_unique<SteadyScrollClock>();
    manual = std::make_unique<ManualCaptureSession>(ManualCaptureSession::World{*frames, *input, *clock, {}});
    selection = std::make_unique<ScrollSelectionOverlayRunner>([&stills] {
        if (WindowSystem::current().isCompositing()) return QImage();
        return stills.grabAllMonitors().image;
    });
    SettingsModel &settings = *core.settings;
    PermissionsManager &permissions = *core.permissions;
    ScrollingScreenshotManager::Services services{
        [&settings] { return settings.scrollCaptureMode(); },
        [&permissions, portal = loader.screenThroughPortal()](Permission permission) {
            if (!portal) return permissions.checkNow(permission);
            // The portal asks for the screen at each capture; whether it
            // offers remote desktop input is the last reading's answer (none
            // yet: the run asks the portal on its own thread). Nothing here
            // waits on the portal.
            return permission == Permission::screenRecording || permissions.granted().value(permission, true);
        },
        *selection,
        *frames,
        *input,
        *clock,
        {},
        manual.get()};
    snips = std::make_unique<ScrollingScreenshotManager>(std::move(services));
    module = std::make_unique<ScrollSnipModule>(*snips);
}

ScrollSnipAssembly::~ScrollSnipAssembly() = default;
