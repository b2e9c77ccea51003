#include "app/ScrollSnipAssembly.h"

#include "app/CoreServices.h"
#include "app/PlatformLoader.h"
#include "app/ScrollSnipModule.h"
#include "core/PermissionsManager.h"
#include "core/SettingsModel.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScrollInput.h"
#include "platform/WheelWatch.h"
#include "platform/WindowSystem.h"
#include "scroll/ManualCaptureSession.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollSelectionOverlay.h"
#include "scroll/ScrollingScreenshotManager.h"
#include "support/WorkerPool.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

namespace {

// The frozen desktop under the selection overlay where no compositor shows
// the desktop through it. The grab (a round trip to the X server and a
// copy of every screen's pixels into fresh memory, hundreds of milliseconds
// on a busy machine) runs on a pool thread with a grabber of its own; the
// watcher, on the main thread, hands the picture over (never once
// `context` has gone).
ScrollSelectionOverlayRunner::Backdrop frozenDesktopOnAWorker(PlatformLoader::GrabberFactory grabbers,
                                                              QObject *context) {
    return [grabbers = std::move(grabbers), context](std::function<void(QImage)> deliver) {
        if (WindowSystem::current().isCompositing()) {
            deliver(QImage());
            return;
        }
        auto promise = std::make_shared<QPromise<QImage>>();
        auto *watcher = new QFutureWatcher<QImage>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, deliver = std::move(deliver)] {
            const QFuture<QImage> future = watcher->future();
            watcher->deleteLater();
            deliver(future.resultCount() > 0 ? future.result() : QImage());
        });
        watcher->setFuture(promise->future());
        promise->start();
        WorkerPool::start([promise, grabbers] {
            const std::unique_ptr<ScreenGrabber> grabber = grabbers();
            promise->addResult(grabber ? grabber->grabAllMonitors().image : QImage());
            promise->finish();
        });
    };
}

}  // namespace

ScrollSnipAssembly::ScrollSnipAssembly(const PlatformLoader &loader, CoreServices &core) {
    input = loader.scrollInput();
    // The first frame may wait on the desktop's monitor chooser.
    frames = std::make_unique<ScreenScrollFrameGrabber>(
        loader.scrollFrameGrabbers(), ScreenScrollFrameGrabber::kDefaultBound,
        std::max<std::chrono::milliseconds>(ScreenScrollFrameGrabber::kDefaultBound, loader.streamChooserWait()));
    frames->setFrameLag(loader.scrollFrameLag());
    clock = std::make_unique<SteadyScrollClock>();
    wheel = loader.wheelWatch();
    manual =
        std::make_unique<ManualCaptureSession>(ManualCaptureSession::World{*frames, *input, *clock, {}, wheel.get()});
    backdrops = std::make_unique<QObject>();
    selection = std::make_unique<ScrollSelectionOverlayRunner>(
        frozenDesktopOnAWorker(loader.recordingGrabbers(), backdrops.get()));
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
