#include "scroll/ManualCaptureSession.h"

#include "platform/ScrollInput.h"
#include "platform/WheelWatch.h"
#include "scroll/AutoScrollLog.h"
#include "scroll/FrameCapture.h"
#include "scroll/ManualSnipFinisher.h"
#include "scroll/PlainGap.h"
#include "scroll/RegionOutlineWindow.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "scroll/ScrollClock.h"
#include "support/AppLog.h"
#include "support/Numeric.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace {

void log(const QString &message) {
    logg(LogArea::capture, message);
}

}  // namespace

ManualCaptureSession::ManualCaptureSession(World world, ManualFrameBudget::Limits limits, QObject *parent)
    : QObject(parent), m_world(std::move(world)), m_keeper(limits) {}

ManualCaptureSession::~ManualCaptureSession() {
    if (m_world.wheel) m_world.wheel->stop();
    m_pacer.stop();
    m_live = 0;
    m_generation = 0;
    delete m_outline.data();
    delete m_panel.data();
}

QList<ManualPanelPlacement::Screen> ManualCaptureSession::applicationScreens() {
    QList<ManualPanelPlacement::Screen> out;
    // The primary screen first: an area on no screen gets the panel there.
    QList<QScreen *> screens = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (const QScreen *screen : screens) out.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    return out;
}

QRect ManualCaptureSession::outlineArea(const CaptureContext &context, const QRectF &rect) {
    const QRect pixels = ScreenScrollFrameGrabber::pixelRect(context, rect);
    const double scale = context.scale > 0 ? context.scale : 1.0;
    const QPointF origin = context.displayOrigin;
    const QPointF topLeft = origin + (QPointF(pixels.topLeft()) - origin) / scale;
    return QRectF(topLeft, QSizeF(pixels.size()) / scale).toAlignedRect();
}

void ManualCaptureSession::startManualCapture(const Request &request, Progress progress, Completion completion) {
    // One capture at a time: a capture still open ends as cancelled first.
    if (m_state != State::idle) endManual(ScrollCaptureError{QString::fromLatin1(ScrollCaptureError::kCancelled)});
    m_generation = ++m_lastGeneration;
    m_live = m_generation;
    m_context = request.context;
    m_rect = request.captureRect;
    m_targetWindow = request.targetWindow;
    m_snipStart = request.snipStart;
    m_capturingFrame = false;
    m_finished = false;
    m_progress = std::move(progress);
    m_completion = std::move(completion);
    m_state = State::waiting;
    const double now = m_world.clock.now();
    queueReset(now, request.context.scale);
    showWindows();
}

// The outline just outside the area and the panel clear of it: a grab of
// the root window shows both wherever they overlap the area.
void ManualCaptureSession::showWindows() {
    const QList<ManualPanelPlacement::Screen> screens = m_world.screens ? m_world.screens() : applicationScreens();
    const QSizeF panelSize(ScrollCaptureControlPanel::kWidth, ScrollCaptureControlPanel::kHeight);
    const ManualPanelPlacement::Placement placement =
        ManualPanelPlacement::place(m_rect, panelSize, screens, RegionOutlineWindow::kRingWidth + 1);
    if (placement.shortened) {
        log(QStringLiteral("manual capture — no room for the panel outside the area; captured height %1pt → %2pt")
                .arg(toIntClamped(m_rect.height()))
                .arg(toIntClamped(placement.captureRect.height())));
        m_rect = placement.captureRect;
    }
    const QRect outlined = outlineArea(*m_context, m_rect);
    m_outline = new RegionOutlineWindow(outlined);
    m_outline->show();

    auto *panel = new ScrollCaptureControlPanel;
    m_panel = panel;
    QPointer<ManualCaptureSession> self(this);
    panel->onStart = [self] {
        if (self) self->beginManualCapturing();
    };
    panel->onDone = [self] {
        if (self) self->finishManual();
    };
    panel->onCancel = [self] {
        if (self) self->endManual(ScrollCaptureError{QString::fromLatin1(ScrollCaptureError::kCancelled)});
    };
    panel->position(placement.panelTopLeft);
    panel->setKeepOut(RegionOutlineWindow::ringRect(outlined));
    panel->show();
    panel->raise();
    panel->activateWindow();
    // Through the window manager as well: a request from a program that is
    // not in front may be refused otherwise.
    m_world.input.activateWindow(quint32(panel->winId()));
}

void ManualCaptureSession::beginManualCapturing() {
    if (m_state != State::waiting) return;
    // The page's window takes the keyboard and the wheel again.
    if (m_targetWindow) m_world.input.activateWindow(m_targetWindow);
    m_state = State::capturing;
    // "Capturing…" waits for the first frame: where the desktop shares the
    // screen through a portal, the stream may be refused or fail instead.
    m_sawFrame = false;
    if (m_panel) m_panel->showStarting();
    const bool paced = tickIntervalMs > 0 && m_context;
    if (paced) m_pacer.start(m_generation);
    // The clicks are counted (where the page rests between flicks, they tell
    // how far it went), and a flick that starts while the page is at rest is
    // looked at when the wheel turns, not up to a tick later.
    m_tally.reset();
    m_wheelWatched = m_world.wheel && m_world.wheel->start([this, paced](WheelWatch::Turn turn) {
        m_tally.turned(turn);
        if (paced) m_pacer.wake();
    });
    if (!paced) {
        captureManualTick();
        return;
    }
    queuePacedStep(m_generation, *m_context, m_rect, 0);
}

void ManualCaptureSession::queuePacedStep(quint64 generation, const CaptureContext &context, const QRectF &rect,
                                          int pauseMs) {
    m_queue.async([this, generation, context, rect, pauseMs] {
        if (pauseMs > 0 && !m_pacer.pause(generation, std::chrono::milliseconds(pauseMs))) return;
        candidateStep(generation, context, rect, true);
    });
}

void ManualCaptureSession::captureManualTick() {
    if (m_state != State::capturing || m_capturingFrame || !m_context) return;
    m_capturingFrame = true;
    const quint64 generation = m_generation;
    const CaptureContext context = *m_context;
    const QRectF rect = m_rect;
    m_queue.async([this, generation, context, rect] { candidateStep(generation, context, rect, false); });
}

QImage ManualCaptureSession::grab(const CaptureContext &context, const QRectF &rect) {
    return FrameCapture::captureFrame(m_world.grabber, context, rect,
                                      [this](std::chrono::milliseconds pause) { m_world.clock.sleep(pause); });
}

// Read right after the grab: the user's pointer over the page lights up
// what lies under it in that frame.
std::optional<QPoint> ManualCaptureSession::pointerIn(const CaptureContext &context, const QRectF &rect) {
    const std::optional<QPoint> root = m_world.input.pointer();
    if (!root) return std::nullopt;
    return *root - ScreenScrollFrameGrabber::pixelRect(context, rect).topLeft();
}

// After every grab step queued so far, and after their analysis.
void ManualCaptureSession::queueReset(double now, double scale) {
    m_queue.async([this, now, scale] {
        m_previousGrab = QImage();
        m_lastTurnAt = -1.0e9;
        m_stillPage.reset();
        m_pipeline.post([this, now, scale] { resetStep(now, scale); });
    });
}

void ManualCaptureSession::resetStep(double now, double scale) {
    m_keeper.reset(now, scale);
    m_pace = {};
    m_refusalLogged = false;
    m_lastMotionAt = -1.0e9;
    m_lastMovingGrabAt = -1.0e9;
    m_rests.clear();
    m_restNotedFor = -1.0e9;
}

void ManualCaptureSession::logRefusal(const char *refusal) {
    if (!refusal || m_refusalLogged) return;
    m_refusalLogged = true;
    log(QStringLiteral("manual capture — ") + QString::fromLatin1(refusal) +
        QStringLiteral(" reached at %1 frames (%2 MiB); later frames are dropped")
            .arg(m_keeper.count())
            .arg(m_keeper.heldBytes() >> 20));
}

// On the grab queue. A step of an ended capture stops before it grabs; its
// analysis keeps nothing, and the reset queued by the end runs after it.
void ManualCaptureSession::candidateStep(quint64 generation, const CaptureContext &context, const QRectF &rect,
                                         bool paced) {
    if (m_live.load() != generation || (paced && !m_pacer.running(generation))) return;
    // Read before the grab: every click counted has reached the browser.
    const WheelRests::Clicks clicks = m_tally.read();
    const double grabbedAt = m_world.clock.now();
    Grab taken{grab(context, rect), std::nullopt, grabbedAt, 0.0, std::nullopt, 0.0};
    if (m_live.load() != generation) return;
    if (taken.frame.isNull() && endOnSourceFailure(generation)) return;
    if (!taken.frame.isNull()) taken.pointer = pointerIn(context, rect);
    taken.seconds = m_world.clock.now() - grabbedAt;
    // The wheel turned since the step before: the page moves once the
    // browser paints, a moment from now.
    if (paced && m_pacer.takeTurned()) m_lastTurnAt = grabbedAt;
    const bool recent = grabbedAt - std::max(m_lastMotionAt.load(), m_lastTurnAt) < kSettleSeconds;
    const bool changed = !taken.frame.isNull() && taken.frame != m_previousGrab;
    m_previousGrab = taken.frame;
    if (const auto rest = m_stillPage.observe(grabbedAt, changed, taken.frame.isNull(), clicks);
        rest && m_wheelWatched) {
        taken.restClicks = rest->clicks;
        taken.stillSince = rest->since;
    }
    if (paced && recent && !taken.frame.isNull() && !changed) {
        // The browser has not painted since the grab before: nothing for the
        // analysis but the grab's time. (At rest every grab is analysed: a
        // frame the time rule keeps may be the same as the one before.)
        m_pipeline.post([this, generation, at = taken.at, seconds = taken.seconds] {
            if (m_live.load() == generation) m_pace.add(at, seconds, 0.0, true);
        });
    } else {
        const double waited = m_pipeline.submit(ScrollFrameBudget::frameBytes(taken.frame),
                                                [this, generation, taken] { analysisStep(generation, taken); });
        if (waited > 0)
            m_pipeline.post([this, generation, waited] {
                if (m_live.load() == generation) m_pace.addWait(waited);
            });
    }
    if (!paced) return;
    // While the page moves the next frame is grabbed at once, so a fast
    // flick of the wheel still leaves frames that overlap; a page seen
    // moving a moment ago, or one that changed before the analysis said
    // how, is looked at again soon; a still one after the tick interval.
    const int soon = std::min(kSettlePollMs, tickIntervalMs);
    const int pauseMs = changed && recent ? 0 : changed || recent ? soon : tickIntervalMs;
    queuePacedStep(generation, context, rect, pauseMs);
}

// On the pipeline's queue, in the order of the grabs.
void ManualCaptureSession::analysisStep(quint64 generation, const Grab &taken) {
    if (m_live.load() != generation) return;
    const double analysedAt = m_world.clock.now();
    const ManualFrameKeeper::Offer offer = m_keeper.offer(taken.frame, taken.at + taken.seconds, taken.pointer);
    noteOffer(offer);
    if (taken.restClicks && taken.stillSince != m_restNotedFor) noteRest(taken, offer);
    m_pace.add(taken.at, taken.seconds, m_world.clock.now() - analysedAt, offer.moving);
    logRefusal(offer.refusal);
    // How far apart the kept frames are, and how quickly they came: what
    // tells a flick too fast for the grabs from one the seams can follow.
    if (offer.kept && offer.count > 1)
        log(QStringLiteral("manual frame %1 kept — travel %2, grabbed ")
                .arg(offer.count - 1)
                .arg(offer.travel ? QStringLiteral("%1px").arg(*offer.travel) : QStringLiteral("not measured")) +
            AutoScrollLog::ms(taken.at - m_lastGrabAt) + QStringLiteral(" after the grab before"));
    if (offer.replaced)
        log(QStringLiteral("manual frame %1 drawn further — it replaces the kept one (tiles filled in)")
                .arg(offer.count - 1));
    m_lastGrabAt = taken.at;
    const QImage kept = offer.kept ? ScrollCaptureControlPanel::previewImage(taken.frame) : QImage();
    QMetaObject::invokeMethod(
        this, [this, generation, kept, count = offer.count] { candidateDone(generation, kept, count); },
        Qt::QueuedConnection);
    // The first grab to see the page move after it was at rest: when a
    // flick's start was seen (the log's time against the page's own).
    if (offer.moving && m_lastMovingGrabAt > -1.0e8 && taken.at - m_lastMovingGrabAt > kSettleSeconds)
        log(QStringLiteral("manual capture — the page moves again after ") +
            AutoScrollLog::ms(taken.at - m_lastMovingGrabAt) + QStringLiteral(" at rest"));
    if (offer.moving) {
        m_lastMovingGrabAt = taken.at;
        m_lastMotionAt = std::max(m_lastMotionAt.load(), taken.at);
    }
}

void ManualCaptureSession::noteOffer(const ManualFrameKeeper::Offer &offer) {
    if (offer.replaced) m_rests.lastMoved(offer.count - 1, offer.replacedBy);
}

// Once per still stretch: the page's place against the last kept frame, by
// exact rows (none when they don't tell it).
void ManualCaptureSession::noteRest(const Grab &taken, const ManualFrameKeeper::Offer &offer) {
    m_restNotedFor = taken.stillSince;
    const int frame = m_keeper.count() - 1;
    if (frame < 0 || !taken.restClicks) return;
    // A grab wholly of one colour (blank space of the page) looks alike at
    // every place: it ties the rest to no place.
    if (PlainGap::whollyPlain(taken.frame, 0, 0)) return;
    const std::optional<int> offset = offer.kept || taken.frame == m_keeper.lastKept()
                                          ? std::optional<int>(0)
                                          : ManualFrameKeeper::exactStepOn(m_keeper.lastKept(), taken.frame);
    if (offset) m_rests.add({frame, *offset, *taken.restClicks});
}

// On the queue: a grab that failed because the desktop's screen sharing
// failed or was declined ends the capture at once with the reason; frames
// will not come.
bool ManualCaptureSession::endOnSourceFailure(quint64 generation) {
    const QString failure = m_world.grabber.sourceFailure();
    if (failure.isEmpty()) return false;
    log(QStringLiteral("manual capture ended — the screen could not be read"));
    QMetaObject::invokeMethod(
        this,
        [this, generation, failure] {
            if (generation != 0 && generation == m_generation) endManual(ScrollCaptureError{failure});
        },
        Qt::QueuedConnection);
    return true;
}

void ManualCaptureSession::candidateDone(quint64 generation, const QImage &preview, int count) {
    if (generation == 0 || generation != m_generation) return;
    m_capturingFrame = false;
    if (!preview.isNull() && !m_sawFrame) {
        m_sawFrame = true;
        if (m_panel) m_panel->showCapturing();
    }
    if (!preview.isNull()) {
        if (m_panel) m_panel->updatePreview(preview, count);
        if (m_progress) m_progress(count, count + 1);
    }
    Q_EMIT candidateHandled(!preview.isNull(), count);
}

void ManualCaptureSession::finishManual() {
    if (m_state != State::capturing) return;
    // The grabs stop before Done's step is queued: it runs next.
    if (m_world.wheel) m_world.wheel->stop();
    m_pacer.stop();
    m_state = State::finishing;
    if (m_panel) m_panel->showBusy();
    const quint64 generation = m_generation;
    const CaptureContext context = *m_context;
    const QRectF rect = m_rect;
    m_queue.async([this, generation, context, rect] { finishingStep(generation, context, rect); });
}

// On the grab queue, at Done. The page may still be on its way with the
// user's last scroll (a smooth scroll's animation, a paint of a busy browser
// that has not landed): while it was seen moving, or the wheel turned, less
// than kSettleSeconds ago, grabs follow kSettlePollMs apart until it has
// shown still for that long, kDoneSettleSeconds at most. Grabs that show it
// moved are offered on the way as any other; the last one is Done's frame.
ManualCaptureSession::FinalGrab ManualCaptureSession::settledGrab(quint64 generation, const CaptureContext &context,
                                                                  const QRectF &rect) {
    FinalGrab last{grab(context, rect), m_world.clock.now(), pointerIn(context, rect)};
    double motionAt = std::max(m_lastMotionAt.load(), m_lastTurnAt);
    if (m_pacer.takeTurned()) motionAt = std::max(motionAt, last.at);
    const double from = last.at;
    const int most = int(kDoneSettleSeconds * 1000 / kSettlePollMs) + 1;
    for (int i = 0; i < most && !last.image.isNull() && m_live.load() == generation; ++i) {
        const double now = m_world.clock.now();
        if (now - motionAt >= kSettleSeconds || now - from >= kDoneSettleSeconds) break;
        m_world.clock.sleep(std::chrono::milliseconds(kSettlePollMs));
        FinalGrab next{grab(context, rect), m_world.clock.now(), pointerIn(context, rect)};
        if (next.image.isNull()) break;
        if (next.image != last.image) {
            m_pipeline.submit(ScrollFrameBudget::frameBytes(last.image), [this, generation, moved = last] {
                if (m_live.load() == generation) noteOffer(m_keeper.offer(moved.image, moved.at, moved.pointer));
            });
            motionAt = next.at;
        }
        last = std::move(next);
    }
    return last;
}

// On the grab queue, after every grab step queued before Done. The
// analysis of those grabs runs first: it tells whether the page was still
// moving, and whether the budget has room for Done's frame.
void ManualCaptureSession::finishingStep(quint64 generation, const CaptureContext &context, const QRectF &rect) {
    if (m_live.load() != generation) return;
    m_pipeline.drain();
    // The pipeline is idle until this step hands it Done's frame.
    const bool tookLast = m_keeper.hasRoom();
    FinalGrab last;
    if (tookLast) last = settledGrab(generation, context, rect);
    m_pipeline.post([this, generation, context, last = std::move(last), tookLast] {
        stitchStep(generation, context, last, tookLast);
    });
}

// On the pipeline's queue, after the analysis of every grab before Done.
void ManualCaptureSession::stitchStep(quint64 generation, const CaptureContext &context, const FinalGrab &last,
                                      bool tookLast) {
    if (m_live.load() != generation) return;
    if (tookLast) {
        if (!keptFramesDir.isEmpty() && !last.image.isNull()) writeFinalGrabs(last);
        // Done's frame may take the last kept one's place, further on by
        // rows it does not tell: where the page rested against that frame is
        // then unknown.
        const int lastIndex = m_keeper.count() - 1;
        const qint64 lastKey = m_keeper.lastKept().cacheKey();
        if (!last.image.isNull()) m_keeper.offerFinal(last.image, last.at, last.pointer, context.scale);
        if (m_keeper.count() - 1 == lastIndex && m_keeper.lastKept().cacheKey() != lastKey) m_rests.forget(lastIndex);
        if (m_keeper.finalFromFirstAtPlace())
            log(
                QStringLiteral("manual capture — Done's frame shows the link address over the page; the first frame "
                               "grabbed at rest there is taken in its place"));
        if (last.image.isNull() && m_keeper.count() == 0 && endOnSourceFailure(generation)) return;
    }
    const int n = m_keeper.count();
    log(QStringLiteral("manual capture done — %1 kept frames in ").arg(n) +
        AutoScrollLog::ms(m_world.clock.now() - m_snipStart) + QStringLiteral("; ") + m_pace.describe());
    ManualSnipFinisher finisher{m_keeper, context.scale, m_refusalLogged,
                                [this] { return m_world.clock.now() - m_snipStart; }, m_rests.rests()};
    ScrollOutcome<QImage> outcome = finisher.finish(keptFramesDir);
    QMetaObject::invokeMethod(
        this,
        [this, generation, result = std::move(outcome)]() mutable {
            if (generation != 0 && generation == m_generation) endManual(std::move(result));
        },
        Qt::QueuedConnection);
}

// Done's grab and the first grab at the place it shows, as grabbed, beside
// the kept frames (benchmarks: what Done's frame was judged against).
void ManualCaptureSession::writeFinalGrabs(const FinalGrab &last) const {
    const auto write = [this](const QImage &image, std::optional<QPoint> at, const QString &name) {
        image.save(keptFramesDir + QLatin1Char('/') + name + QStringLiteral(".png"));
        QFile file(keptFramesDir + QLatin1Char('/') + name + QStringLiteral("-pointer.txt"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            file.write(at ? QStringLiteral("%1 %2\n").arg(at->x()).arg(at->y()).toUtf8() : QByteArray("-\n"));
    };
    write(last.image, last.pointer, QStringLiteral("done-grab"));
    if (!m_keeper.firstAtPlace().isNull())
        write(m_keeper.firstAtPlace(), m_keeper.firstAtPlacePointer(), QStringLiteral("first-at-place"));
}

void ManualCaptureSession::endManual(ScrollOutcome<QImage> result) {
    if (m_finished) return;
    m_finished = true;
    if (m_world.wheel) m_world.wheel->stop();
    m_pacer.stop();
    if (m_outline) {
        m_outline->hide();
        m_outline->deleteLater();
    }
    if (m_panel) m_panel->dismiss();
    m_outline = nullptr;
    m_panel = nullptr;
    Completion completion = std::exchange(m_completion, {});
    m_progress = {};
    m_context.reset();
    m_state = State::idle;
    // Steps still queued or running for this capture are ignored from now
    // on; the reset runs on the queue after them.
    m_generation = 0;
    m_live = 0;
    const double now = m_world.clock.now();
    queueReset(now);
    // Nothing of ours is left on screen to bring forward: whatever shows the
    // result (card, editor) comes to the front on its own.
    if (completion) completion(std::move(result));
}
