#pragma once

#include <memory>

class ManualCaptureSession;
class PlatformLoader;
class QObject;
class ScreenScrollFrameGrabber;
class ScrollClock;
class ScrollInput;
class WheelWatch;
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
    ScrollSnipAssembly(const PlatformLoader &loader, CoreServices &core);
    ~ScrollSnipAssembly();
    ScrollSnipAssembly(const ScrollSnipAssembly &) = delete;
    ScrollSnipAssembly &operator=(const ScrollSnipAssembly &) = delete;

    std::unique_ptr<ScrollInput> input;
    std::unique_ptr<ScreenScrollFrameGrabber> frames;
    std::unique_ptr<ScrollClock> clock;
    std::unique_ptr<WheelWatch> wheel;
    std::unique_ptr<ManualCaptureSession> manual;
    // The watchers of the frozen desktop's grabs under way.
    std::unique_ptr<QObject> backdrops;
    std::unique_ptr<ScrollSelectionOverlayRunner> selection;
    std::unique_ptr<ScrollingScreenshotManager> snips;
    // The capture commands' view of the engine.
    std::unique_ptr<ScrollSnipModule> module;
};
