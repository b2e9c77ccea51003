#pragma once

#include <memory>

class ManualCaptureSession;
class PlatformLoader;
class ScreenGrabber;
class ScreenScrollFrameGrabber;
class ScrollClock;
class ScrollInput;
class ScrollSelectionOverlayRunner;
class ScrollSnipModule;
class ScrollingScreenshotManager;
struct CoreServices;

// Scroll Snips: the selection overlay (over a frozen picture of the desktop
// when no compositor can show it through; the recorder's area picker uses it
// too), frames grabbed on a thread of their own, the wheel and pointer of the
// platform; manual capture with its outline and panel on the same grabber,
// input and clock.
struct ScrollSnipAssembly {
    // `stills` grabs the frozen picture under the selection overlay.
    ScrollSnipAssembly(const PlatformLoader &loader, CoreServices &core, ScreenGrabber &stills);
    ~ScrollSnipAssembly();
    ScrollSnipAssembly(const ScrollSnipAssembly &) = delete;
    ScrollSnipAssembly &operator=(const ScrollSnipAssembly &) = delete;

    std::unique_ptr<ScrollInput> input;
    std::unique_ptr<ScreenScrollFrameGrabber> frames;
    std::unique_ptr<ScrollClock> clock;
    std::unique_ptr<ManualCaptureSession> manual;
    std::unique_ptr<ScrollSelectionOverlayRunner> selection;
    std::unique_ptr<ScrollingScreenshotManager> snips;
    // The capture commands' view of the engine.
    std::unique_ptr<ScrollSnipModule> module;
};
