/*
 * Runs one screen capture at a time from request to result. capture() checks the grants and stores
 * the callbacks, a timer opens the area selector, and selected() turns the chosen rectangle into a
 * context and picks manual or automatic capture. Automatic capture runs on m_worker, which posts
 * its progress and outcome back to the main thread, so the members holding the request's state are
 * handled there. Once m_running is set, every way out goes through complete(), except destruction,
 * which drops the completion.
 */
#include "scroll/ScrollingScreenshotManager.h"

#include "platform/ScrollInput.h"
#include "scroll/ManualScrollCapture.h"
#include "scroll/ScrollAreaSelector.h"
#include "scroll/ScrollClock.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

QString modeName(ScrollCaptureMode mode) {
    switch (mode) {
        case ScrollCaptureMode::auto_:
            return QStringLiteral("auto");
        case ScrollCaptureMode::manual:
            return QStringLiteral("manual");
        case ScrollCaptureMode::autoThenManual:
            return QStringLiteral("autoThenManual");
    }
    // Reached when the value matches no enumerator, such as a number cast from stored settings.
    return QStringLiteral("auto");
}

ScrollCaptureError failure(const char *message) {
    return ScrollCaptureError{QString::fromUtf8(message)};
}

}  // namespace

// m_auto is built from m_s, not from the parameter, which has been moved from by then. This relies
// on m_s being declared before m_auto in the class.
ScrollingScreenshotManager::ScrollingScreenshotManager(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)), m_auto({m_s.grabber, m_s.input, m_s.clock}) {}

// The worker uses this object's members, so it has to end before they go; destroying a thread that
// is still joinable would also terminate the program. An outcome already queued for this object is
// discarded by Qt with it.
ScrollingScreenshotManager::~ScrollingScreenshotManager() {
    m_stop = true;
    if (m_worker.joinable()) m_worker.join();
}

QList<ScrollingScreenshotManager::ScreenInfo> ScrollingScreenshotManager::applicationScreens() {
    QList<ScreenInfo> out;
    for (const QScreen *screen : QGuiApplication::screens()) {
        out.append({screen->name(), QRectF(screen->geometry()), screen->devicePixelRatio()});
    }
    return out;
}

// With screens spanning x 0–1920 and 1920–3840, a selection from x 1800 to 2200 has its centre at
// 2000: the second screen is chosen and the rectangle becomes 1920 to 2200.
std::optional<std::pair<CaptureContext, ScrollSelectionResult>> ScrollingScreenshotManager::makeContext(
    const ScrollSelectionResult &selection, const QList<ScreenInfo> &screens) {
    if (screens.isEmpty()) return std::nullopt;
    const QPointF centre = selection.captureRect.center();
    const ScreenInfo *chosen = &screens.front();
    for (const ScreenInfo &screen : screens) {
        if (screen.geometry.contains(centre)) {
            chosen = &screen;
            break;
        }
    }
    // Frames come from one monitor at one scale: the part of the selection
    // beyond it is left out.
    const QRectF rect = selection.captureRect.intersected(chosen->geometry);
    // Possible when the centre lies on no screen and the first one, taken instead, doesn't touch
    // the selection.
    if (rect.isEmpty()) return std::nullopt;
    CaptureContext context;
    context.displayName = chosen->name;
    context.displayOrigin = chosen->geometry.topLeft();
    context.displayBounds = chosen->geometry;
    context.scale = chosen->scale > 0 ? chosen->scale : 1.0;
    context.excludedProcessIds = {QCoreApplication::applicationPid()};
    return std::pair{context, ScrollSelectionResult::of(rect)};
}

void ScrollingScreenshotManager::capture(Progress progress, Completion completion) {
    if (m_running) {
        // One Scroll Snip at a time: the one under way comes to the front.
        logg(LogArea::capture, QStringLiteral("scroll snip — a capture is already running"));
        m_s.selector.raise();
        // This answers the new caller directly; the stored callbacks belong to the running capture
        // and stay as they are.
        if (completion) completion(failure(ScrollCaptureError::kCancelled));
        return;
    }
    if (!m_s.granted(Permission::screenRecording)) {
        if (completion)
            completion(
                failure("Grant Screen Recording permission for Quibra in your desktop's settings, then try "
                        "again."));
        return;
    }
    m_mode = m_s.mode ? m_s.mode() : ScrollCaptureMode::auto_;
    // Asked once per request: selected() later decides by this same answer, even if the grant
    // changes during the selection.
    m_trusted = m_s.granted(Permission::accessibility);
    m_snipStart = m_s.clock.now();
    logg(LogArea::capture, QStringLiteral("scroll snip start — mode ") + modeName(m_mode) +
                               QStringLiteral(", accessibility ") +
                               (m_trusted ? QStringLiteral("true") : QStringLiteral("false")));
    // Without the grant only pure auto mode ends here; autoThenManual goes on and becomes manual
    // in selected().
    if (m_mode == ScrollCaptureMode::auto_ && !m_trusted) {
        if (completion) completion(ScrollCaptureError{AutoScrollCapture::noInputAdvice()});
        return;
    }
    // Set before the selection delay, so a second request during it is turned away. The refusals
    // above call the completion themselves because complete() does nothing while this is false.
    m_running = true;
    m_progress = std::move(progress);
    m_completion = std::move(completion);
    // The window the user wants captured, before any of ours comes forward.
    m_targetWindow = m_s.input.activeWindow();
    QPointer<ScrollingScreenshotManager> self(this);
    QTimer::singleShot(selectionDelayMs, this, [self] {
        if (!self) return;
        self->m_s.selector.select(kHint, [self](std::optional<ScrollSelectionResult> selection) {
            if (self) self->selected(std::move(selection));
        });
    });
}

void ScrollingScreenshotManager::selected(std::optional<ScrollSelectionResult> selection) {
    if (!selection) {
        complete(failure(ScrollCaptureError::kCancelled));
        return;
    }
    const auto context = makeContext(*selection, m_s.screens ? m_s.screens() : applicationScreens());
    if (!context) {
        complete(failure("Couldn't access the display for capture."));
        return;
    }
    const CaptureContext captureContext = context->first;
    const ScrollSelectionResult clipped = context->second;
    if (m_mode == ScrollCaptureMode::manual || (m_mode == ScrollCaptureMode::autoThenManual && !m_trusted)) {
        startManual(captureContext, clipped.captureRect);
        return;
    }
    // The page's window gets the wheel: it was in front before our overlay.
    if (m_targetWindow) m_s.input.activateWindow(m_targetWindow);
    // A null manual service makes this false, so autoThenManual then runs without a fallback.
    const bool allowFallback = m_mode == ScrollCaptureMode::autoThenManual && m_s.manual;
    QPointer<ScrollingScreenshotManager> self(this);
    QTimer::singleShot(activationDelayMs, this, [self, captureContext, clipped, allowFallback] {
        if (self) self->startAuto(captureContext, clipped, allowFallback);
    });
}

// Reached straight from selected() or after an automatic run that asked for the fallback; both
// pass on the window and start time recorded in capture().
void ScrollingScreenshotManager::startManual(const CaptureContext &context, const QRectF &rect) {
    if (!m_s.manual) {
        complete(
            failure("Manual Scroll isn't available in this session. Switch Scroll Mode to Auto-Scroll "
                    "in Preferences."));
        return;
    }
    QPointer<ScrollingScreenshotManager> self(this);
    m_s.manual->start(
        {context, rect, m_targetWindow, m_snipStart},
        [self](int kept, int total) {
            if (self && self->m_progress) self->m_progress(kept, total);
        },
        [self](ScrollOutcome<QImage> outcome) {
            if (self) self->complete(std::move(outcome));
        });
}

void ScrollingScreenshotManager::startAuto(const CaptureContext &context, const ScrollSelectionResult &selection,
                                           bool allowFallback) {
    // Assigning to a thread that is still joinable terminates the program. The join also comes
    // before m_stop is cleared, so an older run can't have its stop request taken back.
    if (m_worker.joinable()) m_worker.join();
    m_stop = false;
    // Kept for autoFinished(), which hands them to startManual() if the page doesn't scroll.
    m_autoContext = context;
    m_autoRect = selection.captureRect;
    AutoScrollCapture::Request request{context, selection, allowFallback, m_snipStart};
    QPointer<ScrollingScreenshotManager> self(this);
    // Progress and the outcome hop to the main thread in the order the run
    // issues them.
    auto progress = [self](int kept, int total) {
        // Called on the worker. The destructor joins that thread before the QObject part goes, so
        // the pointer is still set here; the check inside runs later, on the main thread, when the
        // object may be gone or complete() may have emptied m_progress.
        QMetaObject::invokeMethod(
            self.data(),
            [self, kept, total] {
                if (self && self->m_progress) self->m_progress(kept, total);
            },
            Qt::QueuedConnection);
    };
    m_worker = std::thread([this, request, progress] {
        ScrollOutcome<QImage> outcome = m_auto.run(request, progress, &m_stop);
        QMetaObject::invokeMethod(
            this, [this, outcome = std::move(outcome)]() mutable { autoFinished(std::move(outcome)); },
            Qt::QueuedConnection);
    });
    Q_EMIT autoCaptureStarted();
}

// Runs on the main thread, posted as the worker's last step, so the join hardly waits.
void ScrollingScreenshotManager::autoFinished(ScrollOutcome<QImage> outcome) {
    if (m_worker.joinable()) m_worker.join();
    // m_running and the callbacks stay set here: the same request carries on, and the manual
    // capture's outcome completes it.
    if (!outcome && outcome.error().isFallback) {
        // The page did not scroll by itself: the user scrolls it instead.
        startManual(m_autoContext, m_autoRect);
        return;
    }
    complete(std::move(outcome));
}

// A second call for the same request finds m_running false and returns, which keeps the completion
// to one run.
void ScrollingScreenshotManager::complete(ScrollOutcome<QImage> outcome) {
    if (!m_running) return;
    m_running = false;
    m_progress = {};
    // The screen cast (and its indicator) ends with the Scroll Snip.
    m_s.grabber.endCapture();
    // The member is emptied and m_running cleared before the call, so a completion may start the
    // next capture at once without its new callbacks being overwritten or its grabbing ended by
    // this one.
    if (auto completion = std::exchange(m_completion, {})) completion(std::move(outcome));
}
