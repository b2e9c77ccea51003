#include "scroll/AutoScrollCapture.h"
#include "core/SystemPermissionProbe.h"
#include "platform/ScrollInput.h"
#include "scroll/AutoScrollEnding.h"
#include "scroll/AutoScrollLog.h"
#include "scroll/AutoScrollEndClimb.h"
#include "scroll/AutoScrollLoop.h"
#include "scroll/AutoScrollProbe.h"
#include "scroll/AutoScrollRun.h"
#include "scroll/ScrollFrameGrabber.h"
#include "scroll/ScrollParkPlan.h"
#include "support/Numeric.h"

using AutoScrollLog::line;
using AutoScrollLog::ms;

namespace {

QString rectDescription(const QRectF &r) {
    return QStringLiteral("(%1,%2 %3×%4)")
        .arg(toIntClamped(r.x()))
        .arg(toIntClamped(r.y()))
        .arg(toIntClamped(r.width()))
        .arg(toIntClamped(r.height()));
}

// Gives the run's input back to the desktop when the run ends.
struct InputRun {
    ScrollInput &input;
    ~InputRun() { input.endRun(); }
};

// Puts the pointer back, removes the shield and lets the Esc key go when the
// run ends, whichever way it ends.
struct InputRestore {
    ScrollInput &input;
    std::optional<QPoint> pointer;
    ~InputRestore() {
        if (pointer) input.movePointer(*pointer);
        input.removeShield();
        input.releaseEscape();
    }
};

}  // namespace

AutoScrollCapture::AutoScrollCapture(World world) : m_world(world) {}

QString AutoScrollCapture::noInputAdvice(bool waylandSession) {
    // A Wayland desktop scrolls for other programs only through the portal's
    // remote desktop; there is no setting to turn on when it offers none.
    if (waylandSession)
        return QStringLiteral(
            "Automatic scrolling needs a desktop portal with remote desktop, which this desktop doesn't offer. "
            "Switch Scroll Mode to Manual in Preferences to scroll the page yourself.");
    return QStringLiteral(
        "Enable Accessibility for Quibra to auto-scroll, or switch Scroll Mode to Manual in Preferences.");
}

QString AutoScrollCapture::noInputAdvice() {
    return noInputAdvice(SystemPermissionProbe::isWaylandSession(SystemPermissionProbe::Environment::current()));
}

// No first frame: the desktop's sharing tells why when it failed.
ScrollCaptureError AutoScrollCapture::frameFailure() const {
    const QString failure = m_world.grabber.sourceFailure();
    return ScrollCaptureError{failure.isEmpty() ? QStringLiteral("Couldn't capture the selected area.") : failure};
}

// The motion-model queue finishes a fit still running before it goes.
AutoScrollCapture::~AutoScrollCapture() = default;

ScrollOutcome<QImage> AutoScrollCapture::run(const Request &request, const Progress &progress,
                                             const std::atomic<bool> *stop, Report *report) {
    const CaptureContext &context = request.context;
    const QRectF rect = request.selection.captureRect;
    AutoScrollDriver driver(m_world.grabber, m_world.input, m_world.clock, context, rect, stop);
    AutoScrollRun run(request, progress, report, driver, frameBytesLimit, m_modelQueue);
    const QRectF monitor = context.displayBounds.isEmpty() ? rect : context.displayBounds;
    const ScrollParkPlan plan = ScrollParkPlan::forCapture(rect, monitor);

    // Where input must be granted first (the desktop may ask the user), a
    // refusal ends the run before any frame: as without input at all, the
    // mode that allows it turns to manual capture.
    InputRun inputRun{m_world.input};
    QString refusal;
    if (!m_world.input.beginRun(&refusal)) {
        line(QStringLiteral("auto capture — no input: ") + refusal +
             (request.allowFallback ? QStringLiteral("; falling back to manual") : QString()));
        if (request.allowFallback) return ScrollCaptureError{QStringLiteral("Switching to manual scroll…"), true};
        return ScrollCaptureError{noInputAdvice()};
    }
    InputRestore restore{m_world.input, m_world.input.pointer()};
    if (!m_world.input.grabEscape()) line(QStringLiteral("auto capture — Esc is taken by another program"));

    try {
        // The selection with the pointer beside it, over the shield: what the
        // page shows hovered by nothing.
        if (plan.wantsShield()) m_world.input.showShield(context.toRootPixels(plan.strip));
        m_world.input.movePointer(context.toRootPixels(plan.park));
        driver.pause(150);
        const AutoScrollDriver::Settled away = driver.settle();
        if (away.image.isNull()) return frameFailure();
        run.parkPx = driver.parkPointer(context.toRootPixels(rect), away.image);
        // The shield is input-only (no grab sees it) and stays up while the
        // pointer rests on it between steps; without one, or where the wheel
        // can't follow the pointer onto the page at once, the pointer stays
        // on the page, on the quietest spot found.
        if (plan.wantsShield() && m_world.input.wheelFollowsPointerAtOnce())
            driver.restBetweenSteps(run.parkPx, context.toRootPixels(plan.park));
        else
            m_world.input.removeShield();
        if (m_world.input.firstWheelMayBeLost()) {
            line(QStringLiteral("auto capture — a click down and one up first: the page may miss the first "
                                "(clicks from %1)")
                     .arg(ms(driver.now() - request.snipStart)));
            driver.primeWheel();
        }
        const AutoScrollDriver::Settled first = driver.settle();
        if (!run.frames.start(first.image, first.thumb)) return frameFailure();
        line(QStringLiteral("auto capture — region ") + rectDescription(rect) +
             QStringLiteral(", pointer parked at (%1,%2), first frame at ").arg(run.parkPx.x()).arg(run.parkPx.y()) +
             ms(driver.now() - request.snipStart));

        if (auto early = AutoScrollProbe(run).run()) return std::move(*early);
        AutoScrollLoop loop(run);
        loop.run();
        loop.learnClickAtEnd();
        AutoScrollEndClimb(run).run();
        line(QStringLiteral("auto capture done — %1 frames in ").arg(run.frames.count()) +
             ms(driver.now() - request.snipStart) + QStringLiteral("; stopped because ") + run.stopReason);
        run.fit.finalWait(driver);
    } catch (const AutoScrollCancelled &) {
        line(QStringLiteral("auto capture — stopped by Esc after %1 frames").arg(run.frames.count()));
        return ScrollCaptureError{QString::fromLatin1(ScrollCaptureError::kCancelled)};
    }
    return AutoScrollEnding(run).finish();
}
