#pragma once

#include "PortalSessionWatch.h"
#include "app/PlatformLoader.h"
#include "core/PermissionProbe.h"
#include "platform/ScrollInput.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollAreaSelector.h"
#include "scroll/ScrollClock.h"
#include "scroll/ScrollingScreenshotManager.h"

#include <QTest>
#include <QTimer>

#include <optional>

// The area the user dragged.
struct DraggedScrollArea : ScrollAreaSelector {
    explicit DraggedScrollArea(QRectF area) : area(area) {}
    QRectF area;
    void select(const QString &, Completion completion) override {
        QTimer::singleShot(0, [completion, a = area] { completion(ScrollSelectionResult::of(a)); });
    }
};

// An automatic Scroll Snip of `area` as the application takes one in a
// Wayland session: the wheel through the portal's remote desktop (its dialog
// answered through AT-SPI, remote interaction allowed), the frames through
// the portal's screen cast.
struct PortalAutoScrollSnip {
    explicit PortalAutoScrollSnip(const QRect &area)
        : permissions(loader.permissionProbe()),
          input(loader.scrollInput()),
          frames(loader.scrollFrameGrabbers(), ScreenScrollFrameGrabber::kDefaultBound, loader.streamChooserWait()),
          selector(QRectF(area)),
          engine({[] { return ScrollCaptureMode::auto_; },
                  [this](Permission p) { return permissions->check(p).granted; },
                  selector,
                  frames,
                  *input,
                  clock,
                  {},
                  nullptr}) {
        frames.setFrameLag(loader.scrollFrameLag());
    }

    // The snip's outcome, none when it took longer than `timeoutMs`; the
    // dialog's answer in `answered`.
    std::optional<ScrollOutcome<QImage>> run(int timeoutMs, QString &answered) {
        PortalDialogAnswer dialog(
            {QStringLiteral("--timeout"), QStringLiteral("120"), QStringLiteral("--allow-remote")});
        std::optional<ScrollOutcome<QImage>> outcome;
        engine.capture({}, [&](ScrollOutcome<QImage> result) { outcome = std::move(result); });
        (void)QTest::qWaitFor([&] { return outcome.has_value(); }, timeoutMs);
        answered = dialog.finish();
        return outcome;
    }

    const PlatformLoader loader{QStringLiteral("screen=portal")};
    std::shared_ptr<PermissionProbe> permissions;
    std::unique_ptr<ScrollInput> input;
    ScreenScrollFrameGrabber frames;
    SteadyScrollClock clock;
    DraggedScrollArea selector;
    ScrollingScreenshotManager engine;
};
