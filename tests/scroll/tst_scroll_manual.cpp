#include "BlockPage.h"
#include "NoisePage.h"
#include "ScrollWorldFakes.h"
#include "SyntheticPage.h"
#include "testing/LogCapture.h"

#include "scroll/AutoScrollCapture.h"
#include "scroll/ManualCaptureSession.h"
#include "scroll/LinkAddressBox.h"
#include "scroll/ManualFrameKeeper.h"
#include "scroll/ManualFramePipeline.h"
#include "scroll/ManualPanelPlacement.h"
#include "scroll/ManualSnipFinisher.h"
#include "scroll/PaintedFill.h"
#include "scroll/PinnedContent.h"
#include "scroll/PointerHover.h"
#include "scroll/RegionOutlineWindow.h"
#include "scroll/ScrollCaptureControlPanel.h"
#include "scroll/ScrollingScreenshotManager.h"
#include "scroll/StitchPipeline.h"
#include "scroll/StillPageWatch.h"
#include "scroll/WheelRests.h"
#include "platform/WheelWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <condition_variable>
#include <cstring>
#include <numeric>
#include <thread>

#include <pthread.h>

namespace {

QImage opaqueImage(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

// Frames frame-0.png … of a real-page fixture in `dir`, as RGB32; fewer
// when one can't be read.
std::vector<QImage> opaqueFrames(const QString &dir, int count) {
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        const QImage frame(dir + QStringLiteral("/frame-%1.png").arg(i));
        if (frame.isNull()) break;
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

const QString kCancelled = QStringLiteral("Cancelled.");

// The world's grabs, held at a gate the test opens: a grab in flight.
struct GatedGrabber : ScrollFrameGrabber {
    explicit GatedGrabber(ScrollWorld &world) : world(world) {}
    ScrollWorld &world;
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;

    QImage captureImageFast(const CaptureContext &context, const QRectF &rect) override {
        {
            std::unique_lock lock(mutex);
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            --waiting;
        }
        return world.captureImageFast(context, rect);
    }
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool waitForWaiter() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return waiting > 0; });
    }
};

// Frames of the block page at the offset a world shows.
struct BlockGrabber : ScrollFrameGrabber {
    ScrollWorld *world = nullptr;
    QImage captureImageFast(const CaptureContext &, const QRectF &rect) override {
        int offset;
        {
            std::lock_guard lock(world->mutex);
            offset = world->offset;
        }
        return blockPageFrame(int(rect.width()), int(rect.height()), offset);
    }
};

// Frames of a noise page at the offset a world shows: rows that match at
// their true travel only.
struct NoiseGrabber : ScrollFrameGrabber {
    ScrollWorld *world = nullptr;
    QImage page = noisePage(480, 2400, 51);
    QImage captureImageFast(const CaptureContext &, const QRectF &rect) override {
        int offset;
        {
            std::lock_guard lock(world->mutex);
            offset = world->offset;
        }
        return page.copy(0, offset, int(rect.width()), int(rect.height()));
    }
};

// A manual capture of a synthetic page in the simulated world, ticked by
// the test: each tick shows the page at an offset, moves the clock and waits
// for the candidate's answer on the main thread.
// A grabber that moves the page as it grabs: still for `still` grabs, then
// `step` px a grab for `steps` grabs, then still again.
struct FlickGrabber : ScrollFrameGrabber {
    FlickGrabber(int still, int step, int steps) : still(still), step(step), steps(steps) {}
    ScrollWorld *world = nullptr;
    const int still, step, steps;
    std::mutex mutex;
    std::condition_variable grabbed;
    int grabs = 0;
    QImage captureImageFast(const CaptureContext &context, const QRectF &rect) override {
        {
            std::lock_guard lock(mutex);
            ++grabs;
            std::lock_guard worldLock(world->mutex);
            world->offset = std::clamp(grabs - still, 0, steps) * step;
        }
        grabbed.notify_all();
        return world->captureImageFast(context, rect);
    }
    int count() {
        std::lock_guard lock(mutex);
        return grabs;
    }
    bool waitForGrabs(int n) {
        std::unique_lock lock(mutex);
        return grabbed.wait_for(lock, std::chrono::seconds(60), [&] { return grabs >= n; });
    }
};

// The wheel's clicks, turned by the test.
struct TestWheel : WheelWatch {
    std::mutex mutex;
    TurnHandler onTurn;
    bool start(TurnHandler handler) override {
        std::lock_guard lock(mutex);
        onTurn = std::move(handler);
        return true;
    }
    void stop() override {
        std::lock_guard lock(mutex);
        onTurn = nullptr;
    }
    void turn(int clicks, Turn way = Turn::down) {
        std::lock_guard lock(mutex);
        for (int i = 0; i < clicks && onTurn; ++i) onTurn(way);
    }
};

struct ManualRig {
    explicit ManualRig(const SyntheticPageSpec &spec, ManualFrameBudget::Limits limits = {},
                       ScrollFrameGrabber *grabber = nullptr, WheelWatch *wheel = nullptr)
        : world(spec, 40),
          gate(world),
          session({grabber ? *grabber : static_cast<ScrollFrameGrabber &>(world), world, world,
                   [] {
                       return QList<ManualPanelPlacement::Screen>{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}};
                   },
                   wheel},
                  limits) {
        session.tickIntervalMs = 0;
    }

    ScrollWorld world;
    GatedGrabber gate;
    ManualCaptureSession session;
    std::vector<ScrollOutcome<QImage>> outcomes;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> keptOffsets;

    void start() {
        session.start(
            {world.context(), QRectF(world.pageRect), 77, world.now()},
            [this](int kept, int total) { progress.emplace_back(kept, total); },
            [this](ScrollOutcome<QImage> outcome) { outcomes.push_back(std::move(outcome)); });
    }
    ScrollCaptureControlPanel *panel() const { return session.panel(); }
    void setOffset(int offset) {
        std::lock_guard lock(world.mutex);
        world.offset = offset;
    }
    // Start Capture at `offset`: the first frame, always kept.
    bool begin(int offset = 0) {
        setOffset(offset);
        QSignalSpy handled(&session, &ManualCaptureSession::candidateHandled);
        QTest::mouseClick(panel()->primaryButton(), Qt::LeftButton);
        if (!handled.wait(5000)) return false;
        if (handled.first().at(0).toBool()) keptOffsets.push_back(offset);
        return true;
    }
    // One tick with the page at `offset`, `dt` seconds after the last; true
    // when the frame was kept.
    bool tick(int offset, double dt = 0.05) {
        setOffset(offset);
        {
            std::lock_guard lock(world.mutex);
            world.time += dt;
        }
        QSignalSpy handled(&session, &ManualCaptureSession::candidateHandled);
        session.captureManualTick();
        if (!handled.wait(5000)) return false;
        const bool kept = handled.first().at(0).toBool();
        if (kept) keptOffsets.push_back(offset);
        return kept;
    }
    bool done() {
        panel()->primaryTapped();
        QElapsedTimer waited;
        waited.start();
        while (outcomes.empty() && waited.elapsed() < 20000) QTest::qWait(5);
        return outcomes.size() == 1;
    }
};

SyntheticPageSpec pageOf(int width, int viewport, int content) {
    SyntheticPageSpec spec;
    spec.width = width;
    spec.viewportHeight = viewport;
    spec.contentHeight = content;
    return spec;
}

void savePanel(ScrollCaptureControlPanel *panel, const QString &state) {
    QDir().mkpath(QUIBRA_SCREENS_DIR);
    panel->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/scroll-manual-panel-%1.png").arg(state));
}

// The manual stitch of `frames` with the pointer at `pointers` (one place a
// frame, or none: not read), the spots the pointer lit restored from other
// frames as at Done; none when the stitch failed.
struct HoverStitch {
    StitchResult result;
    std::vector<PointerHover::Patch> patches;
    // The image without alpha, one device pixel a pixel, as it is saved.
    QImage image() const {
        QImage image = result.image.convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1.0);
        return image;
    }
};
std::optional<HoverStitch> stitchUnderPointer(const std::vector<QImage> &frames, double scale,
                                              const std::vector<std::optional<QPoint>> &pointers) {
    ScrollStitcher::StitchLimits limits;
    limits.pointers = pointers;
    auto stitched = StitchPipeline::finishManual(frames, scale, limits);
    if (!stitched.ok()) return std::nullopt;
    HoverStitch out{std::move(stitched.value()), {}};
    const ImageFrames source(frames);
    out.patches = PointerHover::restore(
        out.result.image, {source, limits.pointers, out.result.headerHeight, out.result.footerHeight, scale},
        PointerHover::placements(out.result));
    return out;
}

// What the keeper's frames stitch to, with the spots under the pointer
// restored as at Done; a null image when the stitch failed. Its seams
// placed without confidence are counted into `uncertainSeams`.
QImage stitchedKept(const ManualFrameKeeper &keeper, double scale, int &uncertainSeams) {
    std::vector<QImage> kept;
    for (int i = 0; i < keeper.count(); ++i) kept.push_back(keeper.frames().frame(i));
    const auto stitched = stitchUnderPointer(kept, scale, keeper.pointers());
    if (!stitched) return {};
    uncertainSeams = stitched->result.uncertainSeams;
    return stitched->image();
}

}  // namespace

// Manual Scroll Snips in a simulated world: the keep rules, the panel's
// states, the end of a capture in every way, the caps, and the places of
// the panel.
class TestScrollManual : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(SyntheticPage::loadFont(), "DejaVuSans.ttf is missing"); }

    void keepRule_data() {
        QTest::addColumn<double>("difference");
        QTest::addColumn<int>("travel");  // -1: not measurable
        QTest::addColumn<double>("since");
        QTest::addColumn<int>("verdict");
        using V = ManualFrameKeeper::Verdict;
        QTest::newRow("exactly 1.5 is no change") << 1.5 << 200 << 9.0 << int(V::unchanged);
        QTest::newRow("travel 24") << 30.0 << 24 << 9.0 << int(V::tooLittleTravel);
        QTest::newRow("travel 31") << 1.6 << 31 << 9.0 << int(V::tooLittleTravel);
        QTest::newRow("travel 32") << 1.6 << 32 << 0.0 << int(V::keep);
        QTest::newRow("time rule: difference 4") << 4.0 << -1 << 9.0 << int(V::tooSoon);
        QTest::newRow("time rule: 0.24 s") << 40.0 << -1 << 0.24 << int(V::tooSoon);
        QTest::newRow("time rule: kept") << 4.01 << -1 << 0.25 << int(V::keep);
    }
    void keepRule() {
        QFETCH(double, difference);
        QFETCH(int, travel);
        QFETCH(double, since);
        QFETCH(int, verdict);
        const auto measured = travel < 0 ? std::nullopt : std::optional<int>(travel);
        QCOMPARE(int(ManualFrameKeeper::decide(difference, measured, since)), verdict);
    }

    // The rules on real frames: travel is measured on areas above 128
    // pixels, the time rule decides on smaller ones.
    void keeperOnFrames_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("since");
        QTest::addColumn<bool>("kept");
        QTest::newRow("travel 24: dropped") << 480 << 360 << 24 << 5.0 << false;
        QTest::newRow("travel 32: kept") << 480 << 360 << 32 << 0.05 << true;
        QTest::newRow("128 px wide, soon: dropped") << 128 << 360 << 24 << 0.2 << false;
        QTest::newRow("128 px wide, after 0.25 s: kept") << 128 << 360 << 24 << 0.25 << true;
        QTest::newRow("128 px high, after 0.25 s: kept") << 480 << 128 << 24 << 0.25 << true;
    }
    void keeperOnFrames() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, offset);
        QFETCH(double, since);
        QFETCH(bool, kept);
        const SyntheticPage page(pageOf(width, height, 1200));
        ManualFrameKeeper keeper;
        keeper.reset(10.0);
        QVERIFY(keeper.offer(page.frame(0), 10.0).kept);
        QVERIFY(!keeper.offer(page.frame(0), 20.0).kept);  // unchanged, however late
        QCOMPARE(keeper.offer(page.frame(offset), 10.0 + since).kept, kept);
        QCOMPARE(keeper.count(), kept ? 2 : 1);
    }

    // While the page moves the next frame is grabbed at once: a frame that
    // moved too little to keep still says so; one unchanged ends the run.
    // Done's last frame a few rows on from the last kept one is kept, though
    // it barely differs: the page's last rows are in no other frame.
    void keeperOnTheMoveAndAtDone() {
        const SyntheticPage page(pageOf(480, 360, 1200));
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QVERIFY(keeper.offer(page.frame(0), 0.0).moving);
        const auto little = keeper.offer(page.frame(24), 0.05);
        QCOMPARE(little.verdict, ManualFrameKeeper::Verdict::tooLittleTravel);
        QVERIFY(little.moving);
        // Come to rest there: too little to keep, and no longer moving.
        const auto rested = keeper.offer(page.frame(24), 0.07);
        QCOMPARE(rested.verdict, ManualFrameKeeper::Verdict::tooLittleTravel);
        QVERIFY(!rested.moving);
        QVERIFY(!keeper.offer(page.frame(0), 0.1).moving);
        QVERIFY(keeper.offer(page.frame(200), 0.15).kept);
        QVERIFY(!keeper.offerFinal(page.frame(200), 0.2));
        QVERIFY(keeper.offerFinal(page.frame(203), 0.2));
        QCOMPARE(keeper.count(), 3);
    }

    // Compared in place or a few rows on: tiles drawn later (plain in the
    // older frame, content in the newer) only fill in; content that changed,
    // moved or went plain does not; a frame with too little content in
    // common says nothing.
    void paintedFill_data() {
        QTest::addColumn<QString>("newer");
        QTest::addColumn<int>("travel");
        QTest::addColumn<bool>("fillsIn");
        QTest::newRow("the same") << "same" << 0 << false;
        QTest::newRow("tiles drawn") << "drawn" << 0 << true;
        QTest::newRow("tiles drawn, 6 rows on") << "drawn+6" << 6 << true;
        QTest::newRow("tiles drawn, compared at the wrong travel") << "drawn+6" << 0 << false;
        QTest::newRow("tiles drawn and a hover") << "drawn+hover" << 0 << false;
        QTest::newRow("content went plain") << "erased" << 0 << false;
        QTest::newRow("one-colour marks went plain") << "marks erased" << 0 << false;
        QTest::newRow("tiles drawn over an older frame of little content") << "sparse" << 0 << false;
    }
    void paintedFill() {
        QFETCH(QString, newer);
        QFETCH(int, travel);
        QFETCH(bool, fillsIn);
        const QImage page = noisePage(240, 400, 5);
        const QImage drawn = page.copy(0, 0, 240, 200);
        QImage older = drawn;
        QPainter(&older).fillRect(0, 120, 240, 80, Qt::white);  // tiles not drawn yet
        QImage frame = drawn;
        if (newer == QLatin1String("same")) frame = older;
        if (newer == QLatin1String("drawn+6")) frame = page.copy(0, 6, 240, 200);
        if (newer == QLatin1String("drawn+hover")) frame.setPixel(30, 20, qRgb(255, 0, 0));
        if (newer == QLatin1String("erased")) QPainter(&frame).fillRect(0, 20, 240, 10, Qt::white);
        if (newer == QLatin1String("marks erased")) {
            // Black marks on the drawn part, gone in the newer frame.
            for (int y = 10; y < 100; y += 12) QPainter(&older).fillRect(20, y, 200, 4, Qt::black);
            frame = older;
            QPainter(&frame).fillRect(0, 0, 240, 120, Qt::white);
            QPainter(&older).fillRect(0, 0, 240, 120, Qt::white);
            for (int y = 10; y < 100; y += 12) QPainter(&older).fillRect(20, y, 200, 4, Qt::black);
            QPainter(&frame).drawImage(0, 120, drawn.copy(0, 120, 240, 80));
            QPainter(&older).drawImage(0, 120, drawn.copy(0, 120, 240, 80));
        }
        if (newer == QLatin1String("sparse")) {
            QPainter(&older).fillRect(0, 0, 240, 119, Qt::white);
            frame = page.copy(0, 0, 240, 200);
        }
        QCOMPARE(PaintedFill::compare(older, frame, travel).onlyFillsIn(), fillsIn);
    }

    // A page scrolled by hand faster than the browser draws comes to rest
    // half drawn, and its tiles are drawn a moment later, in place: that
    // frame takes the half-drawn one's place (the rows it shows are in no
    // other frame), while a hover at rest leaves the kept frame alone.
    void halfDrawnFrameGivesWayToTheDrawnOne() {
        const SyntheticPage page(pageOf(480, 360, 1600));
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QVERIFY(keeper.offer(page.frame(0), 0.0).kept);
        const QImage drawn = page.frame(200);
        QImage halfDrawn = drawn;
        QPainter(&halfDrawn).fillRect(0, 180, 480, 180, Qt::white);
        QVERIFY(keeper.offer(halfDrawn, 0.05).kept);
        QCOMPARE(keeper.count(), 2);
        QImage hovered = halfDrawn;
        QPainter(&hovered).fillRect(40, 40, 60, 3, Qt::red);
        const auto hover = keeper.offer(hovered, 0.1);
        QVERIFY(!hover.kept && !hover.replaced);
        QCOMPARE(keeper.lastKept(), halfDrawn);
        const auto filled = keeper.offer(drawn, 0.2);
        QVERIFY(filled.replaced);
        QVERIFY(!filled.kept);
        QCOMPARE(keeper.count(), 2);
        QCOMPARE(keeper.lastKept(), drawn);
        QCOMPARE(keeper.frames().frame(1), drawn);
        // Done's frame drawn further still: in place too.
        keeper.offer(halfDrawn, 0.3);  // unchanged from the kept one's point of view: nothing
        QCOMPARE(keeper.count(), 2);
        QVERIFY(!keeper.offerFinal(drawn, 0.4));
        QCOMPARE(keeper.count(), 2);
        QCOMPARE(keeper.frames().frame(0), page.frame(0));
    }

    // A real browser's frames of one place while its tiles are drawn one
    // by one (Chromium at scale 2 under load): a tile's edge cuts text lines
    // in two, and a code span's tile is first painted in the span's own
    // plain colour. Each later frame only fills in the one before; the page
    // scrolled on, or tiles gone again, is no fill.
    void tilesDrawnLaterFillIn_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::addColumn<bool>("fillsIn");
        QTest::newRow("tiles drawn, text cut at a tile's edge") << "drawing-0"
                                                                << "drawing-1" << true;
        QTest::newRow("more tiles drawn, a span's colour first") << "drawing-1"
                                                                 << "drawing-2" << true;
        QTest::newRow("all at once") << "drawing-0"
                                     << "drawing-2" << true;
        QTest::newRow("tiles gone again") << "drawing-1"
                                          << "drawing-0" << false;
        QTest::newRow("the page scrolled on") << "drawing-2"
                                              << "moved-on" << false;
    }
    void tilesDrawnLaterFillIn() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        QFETCH(bool, fillsIn);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/half-drawn-tiles/");
        const QImage a(dir + older + QStringLiteral(".png")), b(dir + newer + QStringLiteral(".png"));
        QVERIFY(!a.isNull() && !b.isNull());
        QCOMPARE(PaintedFill::compare(a, b, 0).onlyFillsIn(), fillsIn);
    }

    // The same frames grabbed in turn: the place is kept once, drawn as far
    // as the last grab drew it, and the page scrolled on is a frame of its
    // own (the travel measured over a half-white frame is no reason to keep
    // one).
    void framesOfOnePlaceBeingDrawnAreKeptOnce() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/half-drawn-tiles/");
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QVERIFY(keeper.offer(QImage(dir + QStringLiteral("drawing-0.png")), 0.0).kept);
        for (const char *name : {"drawing-1", "drawing-2"}) {
            const QImage frame(dir + QLatin1String(name) + QStringLiteral(".png"));
            const auto offer = keeper.offer(frame, 1.0);
            QVERIFY2(offer.replaced && !offer.kept, name);
            QCOMPARE(keeper.count(), 1);
            QCOMPARE(keeper.lastKept(), frame);
        }
        QVERIFY(keeper.offer(QImage(dir + QStringLiteral("moved-on.png")), 2.0).kept);
        QCOMPARE(keeper.count(), 2);
    }

    // A flick grabbed half drawn (its newest rows' tiles not drawn yet),
    // then a few rows on, drawn: the later frame takes its place when the
    // frame before it still overlaps the later one by a quarter, and shows
    // the rows the later one no longer does as the half-drawn frame did. A
    // fixed header stays in place throughout.
    void halfDrawnFrameGivesWayToOneAFewRowsOn_data() {
        QTest::addColumn<int>("travel");
        QTest::addColumn<bool>("previousHalfDrawn");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("drawn a few rows on") << 60 << false << true;
        QTest::newRow("too far on for the frame before") << 100 << false << false;
        QTest::newRow("rows drawn only in the half-drawn frame") << 60 << true << false;
    }
    void halfDrawnFrameGivesWayToOneAFewRowsOn() {
        QFETCH(int, travel);
        QFETCH(bool, previousHalfDrawn);
        QFETCH(bool, replaced);
        SyntheticPageSpec spec = pageOf(480, 360, 1600);
        spec.headerHeight = 24;
        const SyntheticPage page(spec);
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QImage previous = page.frame(0);
        // The rows the half-drawn frame shows at its top, not drawn yet.
        if (previousHalfDrawn) QPainter(&previous).fillRect(0, 224, 480, 36, Qt::white);
        QVERIFY(keeper.offer(previous, 0.0).kept);
        QImage halfDrawn = page.frame(200);
        QPainter(&halfDrawn).fillRect(0, 240, 480, 120, Qt::white);
        QVERIFY(keeper.offer(halfDrawn, 0.1).kept);
        const QImage later = page.frame(200 + travel);
        const auto offer = keeper.offer(later, 0.2);
        QCOMPARE(offer.replaced, replaced);
        QCOMPARE(offer.kept, !replaced);
        QVERIFY(offer.moving);
        QCOMPARE(keeper.count(), replaced ? 2 : 3);
        QCOMPARE(keeper.lastKept(), later);
        QCOMPARE(keeper.frames().frame(0), previous);
    }

    // Spots the pointer lit up in the frame an image's rows came from are
    // taken from an overlapping frame whose pointer was elsewhere, and only
    // such spots: frames 100 rows apart, each 360 rows of a noise page,
    // frame 0's rows hold the spot.
    void hoverSpotsComeFromAnotherFrame_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QPoint>("pointer");  // in every frame
        QTest::addColumn<bool>("restored");
        QTest::newRow("a link lit up under the pointer") << "spot" << QPoint(200, 180) << true;
        QTest::newRow("no pointer read") << "spot" << QPoint(-1, -1) << false;
        QTest::newRow("the page changed around the pointer") << "block" << QPoint(200, 180) << false;
        QTest::newRow("a spot far from the pointer") << "far" << QPoint(200, 180) << false;
        QTest::newRow("the other frames show the spot lit too") << "lit everywhere" << QPoint(200, 180) << false;
        // The later frames show the page laid out anew (a header above
        // collapsed by a fraction of a row: a line of text 60 rows below the
        // spot drawn a row apart): a spot from them would mix two layouts.
        QTest::newRow("the other frames laid out anew") << "laid out anew" << QPoint(200, 180) << false;
        // The later frames showed those rows with a tile not drawn yet, a
        // plain block the stitch told of: no spot of the page without a
        // hover, and nothing is taken from them.
        QTest::newRow("the other frames not drawn there yet") << "undrawn" << QPoint(200, 180) << false;
        // The next frame shows it lit too, carried up by the page; the
        // frame after shows it plain.
        QTest::newRow("lit in the next frame too") << "lit next" << QPoint(200, 280) << true;
        // The browser shows the address of the link under the pointer at
        // the window's bottom corner, over the page's newest rows.
        QTest::newRow("a link's address at the bottom edge") << "address" << QPoint(400, 60) << true;
        QTest::newRow("the address, and a pixel drawn a level apart above it in the later frames")
            << "address, a pixel apart" << QPoint(400, 60) << true;
        QTest::newRow("no pointer read, a spot at the bottom edge") << "address" << QPoint(-1, -1) << false;
        QTest::newRow("the page changed across its bottom rows") << "wide at the edge" << QPoint(400, 60) << false;
        QTest::newRow("a spot above the bottom edge, far from the pointer")
            << "above the edge" << QPoint(400, 60) << false;
    }
    void hoverSpotsComeFromAnotherFrame() {
        QFETCH(QString, change);
        QFETCH(QPoint, pointer);
        QFETCH(bool, restored);
        const QImage page = noisePage(480, 800, 7);
        std::vector<QImage> frames;
        for (int i = 0; i < 3; ++i) frames.push_back(page.copy(0, 100 * i, 480, 360));
        // The pointer lies at the same place in each frame: in frame 1 and 2
        // 100 and 200 rows further down the page than in frame 0.
        QRect area(196, 171, 9, 18);
        if (change == QLatin1String("block")) area = QRect(60, 100, 360, 160);
        if (change == QLatin1String("far")) area = QRect(400, 300, 9, 18);
        if (change == QLatin1String("lit next")) area = QRect(196, 271, 9, 18);
        if (change.startsWith(QLatin1String("address"))) area = QRect(0, 348, 150, 12);
        if (change == QLatin1String("wide at the edge")) area = QRect(0, 340, 400, 20);
        if (change == QLatin1String("above the edge")) area = QRect(0, 300, 150, 12);
        QPainter(&frames[0]).fillRect(area, QColor(255, 204, 0));
        // Image row 330, 18 rows above the address's top, in the later frames.
        if (change == QLatin1String("address, a pixel apart"))
            for (int f = 1; f < 3; ++f) frames[f].setPixel(400, 330 - 100 * f, frames[f].pixel(400, 330 - 100 * f) ^ 1);
        // Lit for as long as the pointer lies over a large element.
        if (change == QLatin1String("lit everywhere") || change == QLatin1String("lit next"))
            QPainter(&frames[1]).fillRect(area.translated(0, -100), QColor(255, 204, 0));
        if (change == QLatin1String("lit everywhere"))
            QPainter(&frames[2]).fillRect(area.translated(0, -200), QColor(255, 204, 0));
        if (change == QLatin1String("laid out anew"))
            for (int f = 1; f < 3; ++f)
                QPainter(&frames[f]).drawImage(QPoint(0, 240 - 100 * f), page, QRect(0, 241, 480, 16));
        std::vector<UndrawnRows> undrawn;
        if (change == QLatin1String("undrawn")) {
            QPainter(&frames[0]).drawImage(area.topLeft(), page, area);
            for (int f = 1; f < 3; ++f) {
                QPainter(&frames[f]).fillRect(area.translated(0, -100 * f), Qt::white);
                undrawn.push_back({f, area.top(), area.bottom() + 1});
            }
        }
        // The stitched image: frame 0 whole, then the new rows of each.
        QImage image(480, 560, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.drawImage(0, 0, frames[0]);
        painter.drawImage(QPoint(0, 360), frames[1], QRect(0, 260, 480, 100));
        painter.drawImage(QPoint(0, 460), frames[2], QRect(0, 260, 480, 100));
        painter.end();
        const QImage stitched = image.copy();
        StitchResult result;
        result.seams = {{1, {}, 260, 100, 360}, {2, {}, 260, 100, 460}};
        const auto placed = PointerHover::placements(result);
        QCOMPARE(int(placed.size()), 3);
        QCOMPARE(placed[2].offset, 200);
        const ImageFrames source(frames);
        std::vector<std::optional<QPoint>> pointers(3);
        if (pointer.x() >= 0) pointers = {pointer, pointer, pointer};
        const auto patches = PointerHover::restore(image, {source, pointers, 0, 0, 1.0, undrawn}, placed);
        QCOMPARE(!patches.empty(), restored);
        if (restored) {
            QCOMPARE(patches[0].area, area);
            QCOMPARE(patches[0].hovered, 0);
            QCOMPARE(opaqueImage(image), page.copy(0, 0, 480, 560));
        } else {
            QCOMPARE(image, stitched);
        }
    }

    // Real frames (a documentation page in Chromium, scale 1, cut to 520 ×
    // 322 px): a link under the pointer made the browser show its address
    // at the window's bottom-left corner, which stayed on the screen across
    // frames while the page scrolled. It stays put between frames, but the
    // pointer rule takes every copy out of the image: no notice, and the
    // image is the page. Without the pointer's place nothing takes it out
    // and the content that stayed put is told; nor does anything when the
    // capture ends with the address still shown (no later frame shows those
    // rows clear of it).
    // A page scrolled by flicks of the wheel, 50 rows a click, in frames
    // 200 rows tall; the browser jumped 250 rows in one paint between frames
    // 4 and 5, so no row places frame 5. The rests between flicks (after 0,
    // 4, 8, 16 and 20 clicks) give the travel over the jump, and the image
    // goes on past it with the 50 rows no frame showed left plain, told.
    // Where the clicks and the frames tell different stories, the image ends
    // at the jump as before.
    void wheelRestsPlaceAJumpPastAFrame_data() {
        QTest::addColumn<QList<int>>("downClicks");  // at each of the five rests
        QTest::addColumn<int>("otherClicks");        // up or sideways, from the fourth rest on
        QTest::addColumn<int>("rests");              // how many of them were seen
        // -1: the image ends at the jump; -2: cut where the rows fit, told.
        QTest::addColumn<int>("unseen");
        // The rows around the jump: "striped", they repeat every 10 rows;
        // "alike", the last 30 rows before it and the first 30 after are
        // alike by chance (plain, with one mark), so the rows place frame 5
        // 170 rows on, on little evidence.
        QTest::addColumn<QString>("around");
        QTest::newRow("placed") << QList<int>{0, 4, 8, 16, 20} << 0 << 5 << 50 << "";
        // A click counted that the page never took: a frame's height on,
        // nothing confirms it; placed, and told.
        QTest::newRow("a click too many, told") << QList<int>{0, 4, 8, 15, 19} << 0 << 5 << 0 << "";
        // Too few clicks: the frames would share rows, and they differ.
        QTest::newRow("rows contradict the clicks") << QList<int>{0, 4, 8, 14, 18} << 0 << 5 << -1 << "";
        QTest::newRow("steps disagree") << QList<int>{0, 3, 8, 16, 20} << 0 << 5 << -1 << "";
        QTest::newRow("a click back up") << QList<int>{0, 4, 8, 16, 20} << 1 << 5 << -1 << "";
        // Nothing after the jump's flick shows the page was not stopped
        // short by its end.
        QTest::newRow("no rest after the next flick") << QList<int>{0, 4, 8, 16, 20} << 0 << 4 << -1 << "";
        // The next flick reached the page's end, short of its clicks: the
        // page moved on from the rest after the jump all the same.
        QTest::newRow("the page ends in the next flick") << QList<int>{0, 4, 8, 16, 21} << 0 << 5 << 50 << "";
        QTest::newRow("no rests") << QList<int>{} << 0 << 0 << -1 << "";
        // The frames' rows on either side of the jump fit travels it did not
        // take (a pattern that repeats): the clicks place it all the same.
        QTest::newRow("rows that fit other travels") << QList<int>{0, 4, 8, 16, 20} << 0 << 5 << 50 << "striped";
        QTest::newRow("rows that fit other travels, no rests") << QList<int>{} << 0 << 0 << -2 << "striped";
        // The clicks outvote a chance likeness of a few rows across the jump.
        QTest::newRow("rows alike by chance across the jump") << QList<int>{0, 4, 8, 16, 20} << 0 << 5 << 50 << "alike";
        // Too few clicks for that: neither tells the travel, and it is told.
        QTest::newRow("rows alike by chance, the clicks contradicted")
            << QList<int>{0, 4, 8, 14, 18} << 0 << 5 << -2 << "alike";
    }
    void wheelRestsPlaceAJumpPastAFrame() {
        QFETCH(QList<int>, downClicks);
        QFETCH(int, otherClicks);
        QFETCH(int, rests);
        QFETCH(int, unseen);
        QFETCH(QString, around);
        QImage page = noisePage(160, 1400, 7);
        if (around == QLatin1String("striped"))
            for (int y = 500; y < 720; ++y) std::memcpy(page.scanLine(y), page.constScanLine(500 + y % 10), 160 * 4);
        if (around == QLatin1String("alike")) {
            QImage band(160, 30, QImage::Format_RGB32);
            band.fill(qRgb(250, 250, 250));
            QPainter(&band).drawImage(40, 10, noisePage(48, 10, 9));
            QPainter painter(&page);
            painter.drawImage(0, 560, band);
            painter.drawImage(0, 640, band);
        }
        const std::vector<int> tops{0, 120, 200, 320, 390, 640, 760, 900, 1000};
        std::vector<QImage> frames;
        for (int top : tops) frames.push_back(page.copy(0, top, 160, 200));
        // Where the page rested: against which frame, how far on from it.
        const std::vector<std::pair<int, int>> at{{0, 0}, {2, 0}, {4, 10}, {6, 40}, {8, 0}};
        std::vector<WheelRests::Rest> seen;
        for (int i = 0; i < rests && i < int(downClicks.size()); ++i)
            seen.push_back({at[size_t(i)].first, at[size_t(i)].second, {downClicks[i], i >= 3 ? otherClicks : 0}});
        auto stitched = StitchPipeline::finishManual(frames, 1.0, {}, seen);
        QVERIFY(stitched.ok());
        const StitchResult &result = stitched.value();
        const QImage image = opaqueImage(result.image);
        const auto pageRows = [&](int imageTop, int pageTop, int rows) {
            return image.copy(0, imageTop, 160, rows) == page.copy(0, pageTop, 160, rows);
        };
        // Up to the jump: the page's first 590 rows.
        QVERIFY(pageRows(0, 0, 590));
        if (unseen == -2) {
            QVERIFY(result.uncertainSeams > 0);
            QCOMPARE(result.seamsOverGaps, 0);
            return;
        }
        if (unseen < 0) {
            QCOMPARE(image.height(), 590);
            QCOMPARE(result.framesLeftOut, 4);
            QCOMPARE(result.seamsOverGaps, 0);
            return;
        }
        QCOMPARE(result.framesLeftOut, 0);
        QCOMPARE(result.seamsOverGaps, 1);
        QCOMPARE(result.unseenRows, unseen);
        QCOMPARE(image.height(), 590 + unseen + 560);
        // The rows no frame showed, plain; the rest of the page after them.
        const QImage blank = image.copy(0, 590, 160, unseen);
        for (int y = 0; y < unseen; ++y)
            for (int x = 0; x < 160; ++x) QCOMPARE(blank.pixel(x, y), blank.pixel(0, 0));
        QVERIFY(pageRows(590 + unseen, 640, 560));
    }

    void linkAddressThatStayedIsTakenOut_data() {
        QTest::addColumn<bool>("pointerKnown");
        QTest::addColumn<int>("frameCount");
        QTest::addColumn<bool>("told");
        QTest::newRow("pointer over the page") << true << 8 << false;
        QTest::newRow("pointer not read") << false << 8 << true;
        QTest::newRow("the address still shown in the last frame") << true << 4 << true;
    }
    void linkAddressThatStayedIsTakenOut() {
        QFETCH(bool, pointerKnown);
        QFETCH(int, frameCount);
        QFETCH(bool, told);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/link-address");
        const std::vector<QImage> frames = opaqueFrames(dir, frameCount);
        QCOMPARE(int(frames.size()), frameCount);
        std::vector<std::optional<QPoint>> pointers;
        if (pointerKnown) pointers.assign(frames.size(), QPoint(505, 13));
        auto stitched = stitchUnderPointer(frames, 1.0, pointers);
        QVERIFY(stitched);
        StitchResult &result = stitched->result;
        QCOMPARE(result.uncertainSeams, 0);
        // The address stayed put: found by the stitch, told unless taken out.
        QVERIFY(result.pinnedRepeats);
        PinnedContent::settle(result);
        QCOMPARE(result.pinnedRepeats, told);
        QVERIFY(result.pinnedUnderPointer.empty());
        if (told) return;
        QVERIFY(!stitched->patches.empty());
        const QImage truth = QImage(dir + QStringLiteral("/truth.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(stitched->image(), truth);
    }

    // Real frames (a documentation page in Chromium, scale 2, the left 1200
    // columns of the window's last 568 rows, the pointer at row 14, over a
    // link): each frame shows the link's address in a box 16 rows high at its
    // bottom-left, which stays put while the page moves. In the second frame
    // the page's text shows through two of the box's rows, and beside the
    // box it shows tiles not drawn yet; the third frame draws those rows as
    // the page. The whole box is taken out, not only some of its rows (by
    // the stitch, which takes those rows from the third frame, or else by
    // the pointer rule): the image is the page and nothing repeats.
    void linkAddressCutByRowsOfANewerFrame() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/link-address-split");
        const std::vector<QImage> frames = opaqueFrames(dir, 4);
        QCOMPARE(int(frames.size()), 4);
        auto stitched = stitchUnderPointer(frames, 2.0, {frames.size(), QPoint(769, 14)});
        QVERIFY(stitched);
        StitchResult &result = stitched->result;
        QCOMPARE(result.uncertainSeams, 0);
        QVERIFY(result.pinnedRepeats);
        PinnedContent::settle(result);
        QVERIFY(!result.pinnedRepeats);
        const QImage truth = QImage(dir + QStringLiteral("/truth.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(stitched->image(), truth);
    }

    // Real frames (a documentation page in Chromium, scale 2, cut to 360 ×
    // 660 px, the pointer at the first frame's row 554): the link under the
    // pointer is underlined in the first frame and stays so in the next two
    // while the page carries it up, as the browser updates what the pointer
    // hovers only once the page stops or the pointer moves; the three
    // frames after show it plain. A link the pointer passed later is lit in
    // those three, a frame after the image took its rows plain. The image
    // is the page: the underline comes from the furthest frame that shows
    // its rows, and nothing is taken from a frame that shows a later link
    // lit. Without the pointer's place nothing is taken.
    void linkLitUnderThePointerWhileCarriedUp_data() {
        QTest::addColumn<bool>("pointerKnown");
        QTest::newRow("pointer over the page") << true;
        QTest::newRow("pointer not read") << false;
    }
    void linkLitUnderThePointerWhileCarriedUp() {
        QFETCH(bool, pointerKnown);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/lit-link-carried-up");
        const std::vector<QImage> frames = opaqueFrames(dir, 6);
        QCOMPARE(int(frames.size()), 6);
        std::vector<std::optional<QPoint>> pointers;
        if (pointerKnown) pointers.assign(frames.size(), QPoint(49, 554));
        const auto stitched = stitchUnderPointer(frames, 2.0, pointers);
        QVERIFY(stitched);
        QCOMPARE(stitched->result.uncertainSeams, 0);
        const auto &patches = stitched->patches;
        const QImage image = stitched->image();
        const QImage truth = QImage(dir + QStringLiteral("/truth.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), truth.size());
        if (!pointerKnown) {
            QVERIFY(patches.empty());
            // The underline the first frame shows under the pointer.
            QVERIFY(image.copy(0, 549, 360, 3) != truth.copy(0, 549, 360, 3));
            return;
        }
        QCOMPARE(int(patches.size()), 1);
        QCOMPARE(patches[0].hovered, 0);
        QCOMPARE(patches[0].source, 5);
        QCOMPARE(image, truth);
    }

    // Real frames (a documentation page in Chromium, scale 2, the window's
    // last 628 rows): the pointer lay over a link while the
    // wheel turned, and the browser, which updates what the pointer hovers
    // when the page stops, still showed that link's address in a box at the
    // bottom-left in the last frame on the move, 33 rows on from the one
    // before, and the link under the pointer lit; the page came to rest two
    // rows further, the pointer over no link, and every frame at rest shows
    // the page there. Done's frame takes
    // the last one's place and the image is the page, untold. A page that
    // rests with a link under the pointer shows the address a moment after
    // the first frame at rest: in place, that first frame stays and the
    // image is the page; a few rows on, Done's frame adds rows that show
    // it, which is told.
    void linkAddressAtDone_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("told");
        QTest::newRow("on the move, gone at rest") << "moving" << true << false;
        QTest::newRow("once at rest, in place") << "rest" << true << false;
        QTest::newRow("once at rest, two rows on") << "rest-on" << false << true;
    }
    void linkAddressAtDone() {
        QFETCH(QString, shown);
        QFETCH(bool, exact);
        QFETCH(bool, told);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/link-address-at-done");
        const std::vector<QImage> frames = opaqueFrames(dir, 3);
        QCOMPARE(int(frames.size()), 3);
        const QImage &before = frames[0], &moving = frames[1], &rest = frames[2];
        // The box where the last frame on the move shows the address, and
        // the same rows as the frame at rest shows them, two rows up.
        const QPoint pointer(769, 554 - 480);
        const std::optional<QRect> box = LinkAddressBox::bottomCornerBox(moving, rest, 2, 2.0, {pointer});
        QVERIFY(box);
        // The lit link is no address: without the pointer it is a change of
        // the page.
        QVERIFY(!LinkAddressBox::bottomCornerBox(moving, rest, 2, 2.0));
        QVERIFY(box->left() == 0 && box->width() > 400 && box->height() < 30);
        QVERIFY(LinkAddressBox::drawnOver(moving, box->translated(0, 2)));
        QVERIFY(!LinkAddressBox::drawnOver(rest, *box));
        // The frame at rest with the address drawn over it, and the last
        // frame on the move without it.
        QImage restShowing = rest;
        QImage movingPlain = moving;
        for (int y = box->top(); y <= box->bottom(); ++y)
            for (int x = box->left(); x <= box->right(); ++x) {
                restShowing.setPixel(x, y + 2, moving.pixel(x, y + 2));
                movingPlain.setPixel(x, y + 2, rest.pixel(x, y));
            }
        ManualFrameKeeper keeper;
        QVERIFY(keeper.offer(before, 0.0, pointer).kept);
        if (shown == QLatin1String("moving")) {
            QVERIFY(keeper.offer(moving, 0.05, pointer).kept);
            keeper.offerFinal(rest, 1.0, pointer, 2.0);
        } else if (shown == QLatin1String("rest")) {
            QVERIFY(keeper.offer(rest, 0.05, pointer).kept);
            keeper.offerFinal(restShowing, 1.0, pointer, 2.0);
        } else {
            QVERIFY(keeper.offer(movingPlain, 0.05, pointer).kept);
            keeper.offerFinal(restShowing, 1.0, pointer, 2.0);
        }
        QCOMPARE(keeper.finalMayShowLinkAddress(), told);
        int uncertainSeams = -1;
        const QImage image = stitchedKept(keeper, 2.0, uncertainSeams);
        QVERIFY(!image.isNull());
        QCOMPARE(uncertainSeams, 0);
        const QImage truth = QImage(dir + QStringLiteral("/truth.png")).convertToFormat(QImage::Format_RGB32);
        if (!exact) {
            QVERIFY(image.size() != truth.size() || image.copy(0, 100, image.width(), image.height() - 100) !=
                                                        truth.copy(0, 100, truth.width(), truth.height() - 100));
            return;
        }
        QCOMPARE(image.size(), truth.size());
        // The first frame shows the link lit too (rows 90-92), and no frame
        // of these shows its rows plain with the pointer elsewhere: the rows
        // below it are compared.
        const int below = 100;
        QCOMPARE(image.copy(0, below, image.width(), image.height() - below),
                 truth.copy(0, below, truth.width(), truth.height() - below));
    }

    // Real frames (a documentation page in Chromium, scale 1, the window's
    // last 422 rows): the last kept frame shows the page plain; the page
    // then moved 10 rows to its end and came to rest with the pointer over
    // a link, and the browser lit the link (rows 64-80) and showed its
    // address in a box at the bottom-left, over the last 8 rows: only the
    // rows Done's frame adds, which no other frame shows. Where the first
    // frame grabbed at rest shows the page there (the browser shows the
    // address a moment after the page stops), Done takes its rows and the
    // image is the page, untold; without it the image is told. A box of the
    // page's own in those rows, with nothing lit where the pointer rests,
    // is not taken for an address. Under load the first grab at rest may
    // come late enough to show the address itself and be kept: told too.
    void linkAddressOnceAtRest_data() {
        QTest::addColumn<bool>("firstAtRest");
        QTest::addColumn<bool>("lit");
        QTest::addColumn<bool>("keptShowing");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("told");
        QTest::newRow("the first frame at rest shows the page") << true << true << false << true << false;
        QTest::newRow("no frame at rest shows the page") << false << true << false << false << true;
        QTest::newRow("a box of the page's own, nothing lit") << false << false << false << false << false;
        QTest::newRow("the last kept frame shows it") << false << true << true << false << true;
    }
    void linkAddressOnceAtRest() {
        QFETCH(bool, firstAtRest);
        QFETCH(bool, lit);
        QFETCH(bool, keptShowing);
        QFETCH(bool, exact);
        QFETCH(bool, told);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/link-address-once-at-rest");
        const std::vector<QImage> frames = opaqueFrames(dir, 3);
        QCOMPARE(int(frames.size()), 3);
        const QImage &before = frames[0], &last = frames[1];
        QImage done = frames[2];
        const QImage truth = QImage(dir + QStringLiteral("/truth.png")).convertToFormat(QImage::Format_RGB32);
        // The first frame at rest: the page as it ends, before the browser
        // lit the link and showed its address.
        const QImage atRest =
            truth.copy(0, truth.height() - done.height(), done.width(), done.height()).convertToFormat(done.format());
        const QPoint pointer(497, 61);
        if (!lit)  // the link under the pointer as the page shows it
            for (int y = 55; y < 90; ++y)
                std::memcpy(done.scanLine(y), atRest.constScanLine(y), size_t(done.bytesPerLine()));
        ManualFrameKeeper keeper;
        keeper.reset(0.0, 1.0);
        QVERIFY(keeper.offer(before, 0.0, pointer).kept);
        QVERIFY(keeper.offer(keptShowing ? done : last, 0.05, pointer).kept);
        if (firstAtRest) QVERIFY(!keeper.offer(atRest, 0.1, pointer).kept);
        keeper.offerFinal(done, 1.0, QPoint(496, 61), 1.0);
        QCOMPARE(keeper.finalMayShowLinkAddress(), told);
        QCOMPARE(keeper.finalFromFirstAtPlace(), firstAtRest);
        int uncertainSeams = -1;
        const QImage image = stitchedKept(keeper, 1.0, uncertainSeams);
        QVERIFY(!image.isNull());
        QCOMPARE(uncertainSeams, 0);
        QCOMPARE(image.size(), truth.size());
        // The address's rows: the last eight.
        const QRect end(0, truth.height() - 8, truth.width(), 8);
        QCOMPARE(image.copy(end) == truth.copy(end), exact);
        if (exact) QCOMPARE(image, truth);
    }

    // Real frames (a documentation page in Chromium, scale 1, the left 700
    // columns, the pointer over a link): the last steps of a page scrolled
    // click by click to its end, the browser showing the link's address at
    // the bottom-left of every frame. The address is taken out of each frame
    // but the last, which adds the page's last rows and no frame shows
    // clear: it is left there and told. The last frame with those rows as
    // the page shows them (the address gone) tells nothing.
    void linkAddressLeftAtTheEnd_data() {
        QTest::addColumn<bool>("addressInTheLast");
        QTest::newRow("address in the last frame") << true;
        QTest::newRow("the last frame clear") << false;
    }
    void linkAddressLeftAtTheEnd() {
        QFETCH(bool, addressInTheLast);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/link-address-at-the-end");
        std::vector<QImage> frames = opaqueFrames(dir, 5);
        QCOMPARE(int(frames.size()), 5);
        QImage &last = frames.back();
        if (!addressInTheLast)  // the rows under the address as the frame before showed them, 67 rows up
            for (int y = last.height() - 16; y < last.height(); ++y)
                std::memcpy(last.scanLine(y), frames[3].constScanLine(y + 67), size_t(last.bytesPerLine()));
        const auto stitched = stitchUnderPointer(frames, 1.0, {frames.size(), QPoint(496, 361)});
        QVERIFY(stitched);
        const auto placed = PointerHover::placements(stitched->result);
        QCOMPARE(PointerHover::addressLeftAtEnd(stitched->patches, placed, frames.back(), 1.0), addressInTheLast);
        // With no address taken out of the frames before, nothing tells of one.
        QVERIFY(!PointerHover::addressLeftAtEnd({}, placed, frames.back(), 1.0));
    }

    // The user scrolls by hand with the pointer over the page, which lights
    // up whatever passes under it: the image shows the page unlit, and
    // nothing is said of content that stays in place.
    void hoverUnderThePointerStaysOut() {
        ManualRig rig(pageOf(480, 360, 1600));
        rig.world.hoverEverywhere = true;
        rig.world.pointerAt = rig.world.pageRect.center();
        rig.start();
        QVERIFY(rig.begin(0));
        int offset = 0;
        while (offset < rig.world.page.maxOffset()) {
            offset = std::min(rig.world.page.maxOffset(), offset + 60);
            QVERIFY(rig.tick(offset));
        }
        QVERIFY(rig.done());
        QVERIFY(rig.outcomes[0].ok());
        QCOMPARE(opaqueImage(rig.outcomes[0].value()), opaqueImage(rig.world.page.content()));
        QCOMPARE(rig.outcomes[0].notice(), QString());
    }

    // Done on a page scrolled on into its blank end (a stylesheet's bottom
    // padding): the last content left the frame and only plain rows show,
    // under a fixed bar. No rows place that frame, so it is left out and
    // the capture knows to tell; a frame that merely changed does not.
    void finalFrameInBlankSpace() {
        const int w = 240, h = 200;
        const QImage noise = noisePage(w, 60, 9);
        const auto frameOf = [&](int contentRows, QRgb plain) {
            QImage f(w, h, QImage::Format_RGB32);
            f.fill(plain);
            QPainter p(&f);
            p.fillRect(0, 0, w, 12, QColor(40, 60, 90));  // the fixed bar
            p.setOpacity(0.2);                            // light grey small print
            p.drawImage(QPoint(0, 12), noise.copy(0, 0, w, contentRows));
            return f;
        };
        const QRgb white = qRgb(255, 255, 255);
        // The page's last line of small print, then blank rows.
        const QImage last = frameOf(4, white), blank = frameOf(0, white);
        QVERIFY(ManualFrameKeeper::movedIntoPlainRows(last, blank));
        QVERIFY(!ManualFrameKeeper::movedIntoPlainRows(last, last));
        QVERIFY(!ManualFrameKeeper::movedIntoPlainRows(blank, blank));
        // Plain rows of another colour than the blank below the content:
        // not the same page scrolled on.
        QVERIFY(!ManualFrameKeeper::movedIntoPlainRows(last, frameOf(0, qRgb(250, 250, 250))));
        // Content still shows, a little changed (hover): no.
        QImage hovered = last;
        hovered.setPixel(30, 40, qRgb(255, 0, 0));
        QVERIFY(!ManualFrameKeeper::movedIntoPlainRows(last, hovered));

        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QVERIFY(keeper.offer(last, 0.0).kept);
        QVERIFY(!keeper.offerFinal(blank, 0.5));
        QVERIFY(keeper.finalMovedIntoPlainRows());
        QVERIFY(!keeper.offerFinal(last, 0.6));
        QVERIFY(!keeper.finalMovedIntoPlainRows());
    }

    // A real page's last short step into its blank end (33 rows): too
    // little of the frame changes for the travel to be measured, but below
    // the window's 1-px top border the content sits exactly 33 rows up, so
    // Done's frame is kept and the image reaches the page's end.
    void doneKeepsALastStepIntoTheBlankEnd() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/blank-end-step/");
        const QImage last(dir + QStringLiteral("last.png")), final(dir + QStringLiteral("final.png"));
        QVERIFY(!last.isNull() && !final.isNull());
        QCOMPARE(ManualFrameKeeper::exactStepOn(last, final), std::optional<int>(33));
        QCOMPARE(ManualFrameKeeper::exactStepOn(last, last), std::optional<int>());
        QCOMPARE(ManualFrameKeeper::exactStepOn(final, last), std::optional<int>());
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QVERIFY(keeper.offer(last, 0.0).kept);
        QVERIFY(keeper.offerFinal(final, 0.5));
        QCOMPARE(keeper.count(), 2);
    }

    // A long capture holds its frames compressed, each read back pixel for
    // pixel, and counts the rows each adds to the result, not its height.
    void keptFramesAreHeldCompressed() {
        const SyntheticPage page(pageOf(480, 360, 6000));
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        std::vector<QImage> offered;
        qint64 pixels = 0;
        for (int offset = 0; offset <= page.maxOffset(); offset += 120) {
            offered.push_back(page.frame(offset));
            pixels += offered.back().sizeInBytes();
            QVERIFY(keeper.offer(offered.back(), offset).kept);
        }
        QCOMPARE(keeper.outputRows(), 360 + qint64(offered.size() - 1) * (120 + ManualFrameBudget::kTravelSlack));
        QTRY_VERIFY(keeper.heldBytes() < pixels / 4);
        QCOMPARE(keeper.frames().count(), int(offered.size()));
        for (int i = 0; i < int(offered.size()); ++i) QCOMPARE(keeper.frames().frame(i), offered[size_t(i)]);
    }

    // A page scrolled back up shows nothing new, though the downward search
    // finds a chance match: the frame is dropped, however late it comes.
    void scrollingBackKeepsNothing() {
        const SyntheticPage page(pageOf(480, 360, 1200));
        ManualFrameKeeper keeper;
        keeper.reset(0.0);
        QVERIFY(keeper.offer(page.frame(316), 0.0).kept);
        for (int back : {294, 274, 200}) {
            const auto offer = keeper.offer(page.frame(back), 5.0);
            QCOMPARE(offer.verdict, ManualFrameKeeper::Verdict::scrolledBack);
        }
        QVERIFY(keeper.offer(page.frame(400), 5.0).kept);
    }

    // The grab loop does not wait for the analysis of the frame before:
    // with the analysis held on the first frame (as a slow comparison at
    // device scale 2 holds it), a flick's frames are still grabbed one
    // after another, up to the pipeline's bound and no further; released,
    // every frame is analysed in order and the Scroll Snip is the page.
    void grabsGoOnWhileTheAnalysisIsHeld() {
        struct HeldAnalysisClock : ScrollClock {
            ScrollWorld *world = nullptr;
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
            double now() override {
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                if (QByteArray(name) == ManualFramePipeline::kQueueLabel.right(15).toUtf8()) {
                    std::unique_lock lock(mutex);
                    opened.wait(lock, [this] { return open; });
                }
                return world->now();
            }
            void sleep(std::chrono::milliseconds pause) override { world->sleep(pause); }
            void release() {
                std::lock_guard lock(mutex);
                open = true;
                opened.notify_all();
            }
        } clock;
        // Still for two grabs, then 150 px a grab up to 600.
        FlickGrabber flick(2, 150, 4);
        ScrollWorld world(pageOf(480, 360, 2400), 40);
        clock.world = &world;
        flick.world = &world;
        ManualCaptureSession session(
            {flick, world, clock, [] {
                 return QList<ManualPanelPlacement::Screen>{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}};
             }});
        session.tickIntervalMs = 5;
        std::vector<ScrollOutcome<QImage>> outcomes;
        session.start({world.context(), QRectF(world.pageRect), 77, world.now()}, {},
                      [&](ScrollOutcome<QImage> outcome) { outcomes.push_back(std::move(outcome)); });
        QSignalSpy handled(&session, &ManualCaptureSession::candidateHandled);
        QTest::mouseClick(session.panel()->primaryButton(), Qt::LeftButton);
        // The first frame's analysis is held; the grabs go on through the
        // flick until the frames waiting fill the pipeline, then stop.
        const int bound = ManualCaptureSession::kWaitingFrames + 1;
        QVERIFY(flick.waitForGrabs(bound));
        QTest::qWait(200);
        QCOMPARE(flick.count(), bound);
        QVERIFY(handled.isEmpty());
        clock.release();
        session.panel()->primaryTapped();
        QElapsedTimer waited;
        waited.start();
        while (outcomes.empty() && waited.elapsed() < 20000) QTest::qWait(5);
        QCOMPARE(outcomes.size(), size_t(1));
        QVERIFY2(outcomes[0].ok(), qPrintable(outcomes[0].ok() ? QString() : outcomes[0].error().message));
        QVERIFY(outcomes[0].notice().isEmpty());
        QCOMPARE(opaqueImage(outcomes[0].value()), opaqueImage(world.page.content().copy(0, 0, 480, 960)));
    }

    // A grab loop ahead of its analysis: jobs run in order; frames wait up
    // to the bound by count and by bytes, and one larger than the byte
    // bound alone is taken once nothing else waits.
    void framePipelineBoundsWhatWaits() {
        struct Case {
            int maxFrames;
            qint64 maxBytes;
            std::vector<qint64> frames;  // submitted while the first job is held
            int takenWhileHeld;
        };
        for (const Case &c :
             {Case{3, 1000, {10, 10, 10, 10}, 2}, Case{10, 100, {60, 40, 20}, 1}, Case{10, 100, {200, 10}, 0}}) {
            ManualFramePipeline pipeline(c.maxFrames, c.maxBytes);
            std::mutex mutex;
            std::condition_variable changed;
            bool open = false;
            std::vector<int> ran;
            pipeline.submit(c.frames.front() > c.maxBytes ? 1 : 10, [&] {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return open; });
                ran.push_back(0);
            });
            std::atomic<int> taken{0};
            std::thread grabs([&] {
                for (size_t i = 0; i < c.frames.size(); ++i) {
                    pipeline.submit(c.frames[i], [&ran, &mutex, i] {
                        std::lock_guard lock(mutex);
                        ran.push_back(int(i) + 1);
                    });
                    ++taken;
                }
            });
            const auto release = [&] {
                {
                    std::lock_guard lock(mutex);
                    open = true;
                }
                changed.notify_all();
                if (grabs.joinable()) grabs.join();
            };
            const auto releaseOnFailure = qScopeGuard(release);
            QTRY_COMPARE_WITH_TIMEOUT(taken.load(), c.takenWhileHeld, 20000);
            QTest::qWait(100);
            QCOMPARE(taken.load(), c.takenWhileHeld);
            release();
            pipeline.drain();
            QCOMPARE(pipeline.waiting(), 0);
            std::vector<int> order(c.frames.size() + 1);
            std::iota(order.begin(), order.end(), 0);
            QCOMPARE(ran, order);
        }
    }

    // The queue paces its own grabs: while the main thread is held (a busy
    // interface) the page is still grabbed, every tick while it is still and
    // one grab after another while a flick moves it, so the flick's frames
    // overlap and the Scroll Snip is the page.
    void grabsGoOnWhileTheMainThreadIsHeld() {
        // Still for three grabs, then a flick of 600 px over the next three,
        // then still again.
        FlickGrabber flick(3, 200, 3);
        ManualRig rig(pageOf(480, 360, 2400), {}, &flick);
        flick.world = &rig.world;
        rig.session.tickIntervalMs = 5;
        rig.start();
        QSignalSpy handled(&rig.session, &ManualCaptureSession::candidateHandled);
        QTest::mouseClick(rig.panel()->primaryButton(), Qt::LeftButton);
        // The main thread runs no event from here until the page has been
        // still for several grabs after the flick.
        QVERIFY(flick.waitForGrabs(12));
        QVERIFY(handled.isEmpty());
        QVERIFY(rig.done());
        QVERIFY2(rig.outcomes[0].ok(), qPrintable(rig.outcomes[0].ok() ? QString() : rig.outcomes[0].error().message));
        QVERIFY(rig.outcomes[0].notice().isEmpty());
        QCOMPARE(opaqueImage(rig.outcomes[0].value()), opaqueImage(rig.world.page.content().copy(0, 0, 480, 960)));
        // Kept at 0, 200, 400 and 600; Done stops the grabs.
        QCOMPARE(rig.progress.back(), std::make_pair(4, 5));
        const auto grabs = [&] {
            std::lock_guard lock(flick.mutex);
            return flick.grabs;
        };
        const int atDone = grabs();
        rig.session.drainQueue();
        QCOMPARE(grabs(), atDone);
    }

    // Done right after the last scroll, before a busy browser painted it:
    // Done's frame is the page once it shows still, so the image reaches
    // where the user scrolled to.
    void doneWaitsForTheLastScrollsPaint() {
        struct LatePaint : ScrollFrameGrabber {
            ScrollWorld *world = nullptr;
            std::atomic<int> sinceDone{-1};  // grabs since Done; -1 before
            int paintedAt = 0;
            QImage captureImageFast(const CaptureContext &context, const QRectF &rect) override {
                // The scroll's paint lands with Done's third grab.
                if (sinceDone >= 0 && ++sinceDone == 3) {
                    std::lock_guard lock(world->mutex);
                    world->offset = paintedAt;
                }
                return world->captureImageFast(context, rect);
            }
        } late;
        ManualRig rig(pageOf(480, 360, 1200), {}, &late);
        late.world = &rig.world;
        rig.start();
        QVERIFY(rig.begin(0));
        QVERIFY(rig.tick(200));
        late.paintedAt = 400;
        late.sinceDone = 0;
        QVERIFY(rig.done());
        QVERIFY2(rig.outcomes[0].ok(), qPrintable(rig.outcomes[0].ok() ? QString() : rig.outcomes[0].error().message));
        QVERIFY(rig.outcomes[0].notice().isEmpty());
        QCOMPARE(opaqueImage(rig.outcomes[0].value()), opaqueImage(rig.world.page.content().copy(0, 0, 480, 760)));
        QVERIFY(late.sinceDone >= 3);
    }

    // The user scrolls at varying speeds, pauses, scrolls back a little and
    // stops at the end: the Scroll Snip is the page, pixel for pixel.
    void userScrollsThePage() {
        LogCapture log;
        ManualRig rig(pageOf(480, 360, 2400));
        const int end = rig.world.page.maxOffset();
        rig.start();
        QVERIFY(rig.panel() && rig.panel()->isVisible());
        QVERIFY(rig.session.outline() && rig.session.outline()->isVisible());
        QCOMPARE(rig.panel()->title(), QStringLiteral("Scroll Snip"));
        QCOMPARE(rig.panel()->status(), ScrollCaptureControlPanel::kWaitingStatus);
        QVERIFY(rig.begin(0));
        QCOMPARE(rig.world.activated, 77u);  // the page's window has the keyboard back
        QCOMPARE(rig.panel()->title(), QStringLiteral("Capturing…"));
        QCOMPARE(rig.panel()->primaryTitle(), QStringLiteral("Done"));
        QCOMPARE(rig.panel()->status(), QStringLiteral("1 section captured — keep scrolling, then Done."));
        QCOMPARE(rig.progress.back(), std::make_pair(1, 2));
        int offset = 0;
        for (int step : {12, 12, 12, 40, 0, 0, 0, 90, 150, 8, -30, -20, 60, 70, 200, 0, 33, 120, 45, 220}) {
            offset = std::clamp(offset + step, 0, end);
            rig.tick(offset);
        }
        while (offset < end) {
            offset = std::min(end, offset + 110);
            rig.tick(offset);
        }
        rig.tick(end);
        const int kept = int(rig.keptOffsets.size());
        QCOMPARE(rig.keptOffsets.back(), end - 28);  // 28 px more is too little to keep
        QCOMPARE(rig.progress.back(), std::make_pair(kept, kept + 1));
        QCOMPARE(rig.panel()->status(), QStringLiteral("%1 sections captured — keep scrolling, then Done.").arg(kept));
        QVERIFY(rig.done());
        QVERIFY2(rig.outcomes[0].ok(), qPrintable(rig.outcomes[0].ok() ? QString() : rig.outcomes[0].error().message));
        QCOMPARE(opaqueImage(rig.outcomes[0].value()), opaqueImage(rig.world.page.content()));
        QVERIFY(rig.outcomes[0].notice().isEmpty());
        QVERIFY(!rig.session.panel() && !rig.session.outline());
        QCOMPARE(rig.session.state(), ManualCaptureSession::State::idle);
        // Done's final frame shows the last 28 px and is kept too.
        const QStringList lines = log.take();
        QVERIFY(!lines
                     .filter(QRegularExpression(
                         QStringLiteral("^manual capture done — %1 kept frames in \\d+ms; \\d+ grabs; ").arg(kept + 1)))
                     .isEmpty());
        QVERIFY(!lines.filter(QRegularExpression(QStringLiteral("^scroll snip complete in \\d+ms — 480×\\d+pt / ")))
                     .isEmpty());
    }

    // Start then Done on a page that does not move: the first frame alone.
    void stillPageGivesOneFrame() {
        LogCapture log;
        ManualRig rig(pageOf(480, 360, 1200));
        rig.start();
        QVERIFY(rig.begin(0));
        QVERIFY(!rig.tick(0));
        QVERIFY(rig.done());
        QVERIFY(rig.outcomes[0].ok());
        QCOMPARE(opaqueImage(rig.outcomes[0].value()), opaqueImage(rig.world.page.frame(0)));
        QVERIFY(!log.take().filter(QStringLiteral("manual capture done — 1 kept frames in ")).isEmpty());
    }

    // Content that stays in place while the page scrolls (a floating
    // button) repeats in the image: the user is told so with it.
    void pinnedContentIsTold_data() {
        QTest::addColumn<bool>("pointerOverPage");
        QTest::newRow("pointer outside the page") << false;
        // The pointer rule takes spots near the pointer and at the frames'
        // bottom edge out of the image; a button above that edge stays.
        QTest::newRow("pointer over the page") << true;
    }
    void pinnedContentIsTold() {
        QFETCH(bool, pointerOverPage);
        SyntheticPageSpec spec = pageOf(480, 360, 1600);
        spec.floatingButton = true;
        ManualRig rig(spec);
        if (pointerOverPage) rig.world.pointerAt = rig.world.pageRect.center();
        rig.start();
        QVERIFY(rig.begin(0));
        for (int offset = 120; offset <= rig.world.page.maxOffset(); offset += 120) QVERIFY(rig.tick(offset));
        QVERIFY(rig.done());
        QVERIFY(rig.outcomes[0].ok());
        QCOMPARE(rig.outcomes[0].notice(), AutoScrollCapture::kPinnedRepeats);
        QVERIFY(rig.outcomes[0].value().text(QStringLiteral("Comment")).contains(QStringLiteral("repeats")));
    }

    // The user flicks the page further than a frame between two grabs: the
    // rows in between never reach the screen. The capture keeps what it
    // followed, ends the image there and says so; it is not refused.
    void jumpFurtherThanAFrameEndsTheImage() {
        NoiseGrabber noise;
        ManualRig rig(pageOf(480, 360, 2400), {}, &noise);
        noise.world = &rig.world;
        rig.start();
        QVERIFY(rig.begin(0));
        QVERIFY(rig.tick(150));
        QVERIFY(rig.tick(300));
        // 1 200 px on: no rows in common, kept by the time rule.
        QVERIFY(rig.tick(1500, 0.3));
        QVERIFY(rig.tick(1650));
        QVERIFY(rig.done());
        QVERIFY2(rig.outcomes[0].ok(), qPrintable(rig.outcomes[0].ok() ? QString() : rig.outcomes[0].error().message));
        QCOMPARE(rig.outcomes[0].notice(), ManualSnipFinisher::kEndedAtGap);
        QCOMPARE(opaqueImage(rig.outcomes[0].value()), noise.page.copy(0, 0, 480, 660));
    }

    // The same jump where the wheel's clicks were counted: the page rests
    // between flicks of 60 rows a click, and the flick after the jump shows
    // the page moved on by whole clicks. The frame after the jump is placed
    // by the clicks, the 50 rows no frame showed left plain, and told. So
    // too where the user flicks at once after Start Capture and the jump is
    // in that first flick: the page rested at the first frame (no click had
    // been turned then).
    // Where the grabs tell the page rests: the first grab before any click,
    // and a grab that shows the same as the grabs for 0.25 s with no click
    // since, the rest dating from when they began to show it.
    void stillPageRests_data() {
        QTest::addColumn<int>("clicksAtFirst");
        QTest::addColumn<double>("stillFor");      // seconds the next grab shows the same
        QTest::addColumn<int>("clicksMeanwhile");  // clicks turned before that grab
        QTest::addColumn<bool>("restAtFirst");
        QTest::addColumn<bool>("restLater");
        QTest::newRow("first grab before any click, then still") << 0 << 0.3 << 0 << true << true;
        QTest::newRow("first grab after a click") << 1 << 0.3 << 0 << false << true;
        QTest::newRow("still too briefly") << 0 << 0.2 << 0 << true << false;
        QTest::newRow("a click since") << 0 << 0.3 << 1 << true << false;
    }
    void stillPageRests() {
        QFETCH(int, clicksAtFirst);
        QFETCH(double, stillFor);
        QFETCH(int, clicksMeanwhile);
        QFETCH(bool, restAtFirst);
        QFETCH(bool, restLater);
        StillPageWatch watch;
        QVERIFY(!watch.observe(0.5, false, true, {}));  // nothing grabbed yet
        const auto first = watch.observe(1.0, true, false, {clicksAtFirst, 0});
        QCOMPARE(first.has_value(), restAtFirst);
        const auto later = watch.observe(1.0 + stillFor, false, false, {clicksAtFirst + clicksMeanwhile, 0});
        QCOMPARE(later.has_value(), restLater);
        if (later) QCOMPARE(later->since, 1.0);
        // Moving again: no rest until it is still once more.
        QVERIFY(!watch.observe(2.0, true, false, {clicksAtFirst + clicksMeanwhile + 4, 0}));
    }

    void jumpPlacedByTheWheelsClicks_data() {
        QTest::addColumn<bool>("firstFlick");
        QTest::addColumn<int>("rowsBefore");  // the page's rows in the image before the jump
        QTest::newRow("after two flicks") << false << 880;
        QTest::newRow("in the first flick, before any rest") << true << 420;
    }
    void jumpPlacedByTheWheelsClicks() {
        QFETCH(bool, firstFlick);
        QFETCH(int, rowsBefore);
        NoiseGrabber noise;
        TestWheel wheel;
        ManualRig rig(pageOf(480, 360, 2400), {}, &noise, &wheel);
        noise.world = &rig.world;
        rig.start();
        QVERIFY(rig.begin(0));
        const auto rest = [&](int offset) {
            rig.tick(offset);
            rig.tick(offset, 0.3);
        };
        const auto flick = [&](int to) {
            wheel.turn(4);
            QVERIFY(rig.tick(to - 120));
            QVERIFY(rig.tick(to));
            rest(to);
        };
        if (firstFlick) {
            wheel.turn(8);
            QVERIFY(rig.tick(60));
            // 410 rows on: nothing in common, kept by the time rule.
            QVERIFY(rig.tick(470, 0.3));
            rest(480);
            for (const int to : {720, 960, 1200}) flick(to);
        } else {
            rest(0);
            flick(240);
            flick(480);
            wheel.turn(8);
            QVERIFY(rig.tick(520));
            QVERIFY(rig.tick(930, 0.3));
            QVERIFY(!rig.tick(960));
            rest(960);
            flick(1200);
        }
        QVERIFY(rig.done());
        QVERIFY2(rig.outcomes[0].ok(), qPrintable(rig.outcomes[0].ok() ? QString() : rig.outcomes[0].error().message));
        QCOMPARE(rig.outcomes[0].notice(), ManualSnipFinisher::kRowsUnseen);
        const QImage image = opaqueImage(rig.outcomes[0].value());
        QCOMPARE(image.height(), 1560);
        QCOMPARE(image.copy(0, 0, 480, rowsBefore), noise.page.copy(0, 0, 480, rowsBefore));
        const int after = rowsBefore + 50;
        QCOMPARE(image.copy(0, after, 480, 1560 - after), noise.page.copy(0, after, 480, 1560 - after));
    }

    // A page with blank space taller than the area (rows 900–1500 white)
    // between its content, scrolled by hand: no frame shares content rows
    // with the frame before the blank, and a grab wholly white on the way is
    // kept by the time rule. With the wheel, the step per click was learnt
    // from the flicks before the blank (60 rows a click) and the rests
    // around it give the travel over it: the image is the page, told that
    // rows were placed by the clicks. Without it nothing measures the blank:
    // the image still goes on to the page's end, the blank of a height not
    // known, told so.
    void blankSpaceTallerThanTheArea_data() {
        QTest::addColumn<bool>("wheeled");
        // Where the flick into the blank was grabbed.
        QTest::addColumn<QList<int>>("intoBlank");
        QTest::newRow("clicks learnt before the blank") << true << QList<int>{600, 760, 1000, 1200};
        QTest::newRow("no wheel") << false << QList<int>{600, 760, 1000, 1200};
        // The last frame before the blank shows content to 40 rows from its
        // bottom: no cut may lay the next frame's content over it.
        QTest::newRow("no wheel, content near the frame's edge") << false << QList<int>{580, 1000, 1200};
    }
    void blankSpaceTallerThanTheArea() {
        QFETCH(bool, wheeled);
        QFETCH(QList<int>, intoBlank);
        NoiseGrabber noise;
        for (int y = 900; y < 1500; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(noise.page.scanLine(y)), 480, qRgb(255, 255, 255));
        TestWheel wheel;
        ManualRig rig(pageOf(480, 360, 2400), {}, &noise, wheeled ? &wheel : nullptr);
        noise.world = &rig.world;
        rig.start();
        QVERIFY(rig.begin(0));
        const auto rest = [&](int offset) {
            rig.tick(offset);
            rig.tick(offset, 0.3);
        };
        const auto flick = [&](int clicks, const QList<int> &offsets) {
            wheel.turn(clicks);
            for (int offset : offsets) rig.tick(offset, 0.3);
            rest(offsets.back());
        };
        rest(0);
        flick(4, {120, 240});
        flick(4, {360, 480});
        // Into the blank and out of it: 760 shows its first 140 rows, 1000
        // only white, 1200 white but its last 60 rows.
        flick(12, intoBlank);
        flick(4, {1320, 1440});
        flick(4, {1560, 1680});
        QVERIFY(rig.done());
        QVERIFY2(rig.outcomes[0].ok(), qPrintable(rig.outcomes[0].ok() ? QString() : rig.outcomes[0].error().message));
        const QImage image = opaqueImage(rig.outcomes[0].value());
        const QImage page = noise.page.copy(0, 0, 480, 2040);
        if (wheeled) {
            QCOMPARE(rig.outcomes[0].notice(), ManualSnipFinisher::kRowsUnseen);
            QCOMPARE(image, page);
            return;
        }
        QCOMPARE(rig.outcomes[0].notice(), ManualSnipFinisher::kBlankUnmeasured);
        // The content before the blank and all after it; white between.
        QVERIFY(image.height() > 900 + 540);
        QCOMPARE(image.copy(0, 0, 480, 900), page.copy(0, 0, 480, 900));
        QCOMPARE(image.copy(0, image.height() - 540, 480, 540), page.copy(0, 1500, 480, 540));
        const QImage blank = image.copy(0, 900, 480, image.height() - 540 - 900);
        QImage white(blank.size(), blank.format());
        white.fill(qRgb(255, 255, 255));
        QCOMPARE(blank, white);
    }

    // The frame cap (600), the memory the kept frames hold and the size of
    // the image they stitch into stop keeping frames; Done stitches what was
    // kept and adds no final frame.
    void capsStopKeeping_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint64>("heldBytes");
        QTest::addColumn<qint64>("outputBytes");
        QTest::addColumn<QString>("reason");
        const qint64 frameBytes = qint64(200) * 150 * 4;
        const qint64 most = qint64(1) << 40;
        QTest::newRow("600 frames") << 600 << most << most << "frame limit";
        // A second frame would be held whole beside the first until it is
        // compressed.
        QTest::newRow("memory for 1.5 frames") << 1 << frameBytes * 3 / 2 << most << "memory budget";
        // The first frame's 150 rows, then 40 new rows (and the slack of a
        // measured travel) for each frame after it.
        const qint64 rows = 150 + 2 * (40 + ManualFrameBudget::kTravelSlack);
        QTest::newRow("result of 3 frames") << 3 << most << rows * 200 * 4 << "size limit of the result";
    }
    void capsStopKeeping() {
        QFETCH(int, frames);
        QFETCH(qint64, heldBytes);
        QFETCH(qint64, outputBytes);
        QFETCH(QString, reason);
        LogCapture log;
        BlockGrabber blocks;
        ManualRig rig(pageOf(200, 150, 1000), {ScrollFrameBudget::kManualFrameLimit, heldBytes, outputBytes}, &blocks);
        blocks.world = &rig.world;
        rig.start();
        QVERIFY(rig.begin(0));
        for (int i = 1; i < frames; ++i) QVERIFY(rig.tick(40 * i));
        QVERIFY(!rig.tick(40 * frames));  // the rule keeps it; the cap does not
        QCOMPARE(rig.progress.back(), std::make_pair(frames, frames + 1));
        rig.setOffset(40 * frames + 40);
        QVERIFY(rig.done());
        QVERIFY(rig.outcomes[0].ok());
        // The page went on past the cap: the image comes with a word on it.
        QCOMPARE(rig.outcomes[0].notice(), ManualSnipFinisher::kStoppedAtLimit);
        QCOMPARE(rig.keptOffsets.back(), 40 * (frames - 1));
        QCOMPARE(opaqueImage(rig.outcomes[0].value()), blockPageFrame(200, 40 * (frames - 1) + 150, 0));
        const QStringList lines = log.take();
        QCOMPARE(lines
                     .filter(QStringLiteral("manual capture — ") + reason +
                             QStringLiteral(" reached at %1 frames").arg(frames))
                     .size(),
                 1);
        QCOMPARE(lines.filter(QStringLiteral("manual capture done — %1 kept frames in ").arg(frames)).size(), 1);
    }

    // Cancel while waiting and while capturing: "Cancelled." once, windows
    // closed; keys on the panel do what its buttons do.
    void cancelAndKeys_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel while waiting") << "button-waiting";
        QTest::newRow("Escape while capturing") << "escape-capturing";
        QTest::newRow("closed by the desktop while capturing") << "close-capturing";
        QTest::newRow("closed by the desktop while waiting") << "close-waiting";
    }
    void cancelAndKeys() {
        QFETCH(QString, how);
        ManualRig rig(pageOf(480, 360, 1200));
        rig.start();
        QPointer<ScrollCaptureControlPanel> panel = rig.panel();
        QPointer<RegionOutlineWindow> outline = rig.session.outline();
        if (how.endsWith(QLatin1String("capturing"))) {
            rig.setOffset(0);
            QSignalSpy handled(&rig.session, &ManualCaptureSession::candidateHandled);
            QTest::keyClick(panel, Qt::Key_Return);  // Start Capture
            QVERIFY(handled.wait(5000));
            QCOMPARE(rig.session.state(), ManualCaptureSession::State::capturing);
        }
        if (how.startsWith(QLatin1String("button"))) QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        if (how.startsWith(QLatin1String("escape"))) QTest::keyClick(panel, Qt::Key_Escape);
        if (how.startsWith(QLatin1String("close"))) QVERIFY(panel->close());
        QCOMPARE(rig.outcomes.size(), size_t(1));
        QCOMPARE(rig.outcomes[0].error().message, kCancelled);
        QTRY_VERIFY(!panel && !outline);
        rig.session.drainQueue();
        QCoreApplication::processEvents();
        QCOMPARE(rig.outcomes.size(), size_t(1));
    }

    // Cancel with a grab in flight: the late step keeps nothing and reaches
    // neither the cancelled capture nor the next one, which starts clean.
    void cancelWithAStepInFlight() {
        SyntheticPageSpec spec = pageOf(480, 360, 1600);
        ManualRig rig(spec, {}, nullptr);
        ManualCaptureSession gated({rig.gate, rig.world, rig.world, {}});
        gated.tickIntervalMs = 0;
        std::vector<ScrollOutcome<QImage>> outcomes;
        std::vector<std::pair<int, int>> progress;
        QSignalSpy handled(&gated, &ManualCaptureSession::candidateHandled);
        const auto start = [&] {
            gated.start(
                {rig.world.context(), QRectF(rig.world.pageRect), 0, rig.world.now()},
                [&](int kept, int total) { progress.emplace_back(kept, total); },
                [&](ScrollOutcome<QImage> outcome) { outcomes.push_back(std::move(outcome)); });
        };
        start();
        rig.gate.close();
        gated.panel()->primaryTapped();  // Start Capture: its grab waits at the gate
        QVERIFY(rig.gate.waitForWaiter());
        gated.panel()->cancelTapped();
        QCOMPARE(outcomes.size(), size_t(1));
        QCOMPARE(outcomes[0].error().message, kCancelled);
        // A new capture at once, while the old grab still waits.
        start();
        rig.setOffset(300);
        rig.gate.release();
        gated.drainQueue();
        QCoreApplication::processEvents();
        QCOMPARE(handled.count(), 0);
        QVERIFY(progress.empty());
        gated.panel()->primaryTapped();
        QVERIFY(handled.wait(5000));
        QCOMPARE(progress.back(), std::make_pair(1, 2));  // the new capture's own first frame
        gated.panel()->primaryTapped();                   // Done
        QTRY_COMPARE(outcomes.size(), size_t(2));
        QVERIFY(outcomes[1].ok());
        QCOMPARE(opaqueImage(outcomes[1].value()), opaqueImage(rig.world.page.frame(300)));
    }

    // "Stitching…": both buttons disabled, Return, Escape and a close by the
    // desktop do nothing until the stitch answers.
    void stitchingIgnoresKeys() {
        ManualRig rig(pageOf(480, 360, 1200));
        ManualCaptureSession gated({rig.gate, rig.world, rig.world, {}});
        gated.tickIntervalMs = 0;
        std::vector<ScrollOutcome<QImage>> outcomes;
        gated.start({rig.world.context(), QRectF(rig.world.pageRect), 0, rig.world.now()}, {},
                    [&](ScrollOutcome<QImage> outcome) { outcomes.push_back(std::move(outcome)); });
        QSignalSpy handled(&gated, &ManualCaptureSession::candidateHandled);
        gated.panel()->primaryTapped();
        QVERIFY(handled.wait(5000));
        rig.gate.close();
        QTest::keyClick(gated.panel(), Qt::Key_Return);  // Done: the final grab waits
        QVERIFY(rig.gate.waitForWaiter());
        ScrollCaptureControlPanel *panel = gated.panel();
        QCOMPARE(panel->title(), QStringLiteral("Stitching…"));
        QCOMPARE(panel->status(), QStringLiteral("Assembling your Scroll Snip."));
        QVERIFY(!panel->buttonsEnabled());
        savePanel(panel, QStringLiteral("stitching"));
        QTest::keyClick(panel, Qt::Key_Escape);
        QTest::keyClick(panel, Qt::Key_Return);
        QVERIFY(!panel->close());
        QVERIFY(panel->isVisible());
        QVERIFY(outcomes.empty());
        rig.gate.release();
        QTRY_COMPARE(outcomes.size(), size_t(1));
        QVERIFY(outcomes[0].ok());
    }

    // Nothing kept and the final grab fails: the empty outcome.
    void nothingCaptured() {
        ManualRig rig(pageOf(480, 360, 1200));
        rig.world.failFromGrab = 0;
        rig.start();
        QSignalSpy handled(&rig.session, &ManualCaptureSession::candidateHandled);
        rig.panel()->primaryTapped();
        QVERIFY(handled.wait(5000));
        QCOMPARE(handled.first().at(0).toBool(), false);
        QVERIFY(rig.done());
        QCOMPARE(rig.outcomes[0].error().message,
                 QStringLiteral("No content was captured. Try scrolling while capturing."));
    }

    // The desktop's screen sharing fails at the first frame: the capture
    // ends at once with that one reason, never having shown "Capturing…".
    void failedScreenSharingEndsTheCapture() {
        struct SharingFails : ScrollFrameGrabber {
            std::atomic<int> grabs{0};
            QImage captureImageFast(const CaptureContext &, const QRectF &) override {
                ++grabs;
                return {};
            }
            QString sourceFailure() const override { return QStringLiteral("The desktop's screen sharing failed."); }
        } grabber;
        ManualRig rig(pageOf(480, 360, 1200), {}, &grabber);
        rig.start();
        QSignalSpy handled(&rig.session, &ManualCaptureSession::candidateHandled);
        QTest::mouseClick(rig.panel()->primaryButton(), Qt::LeftButton);
        QCOMPARE(rig.panel()->title(), QStringLiteral("Starting…"));
        QTRY_COMPARE(rig.outcomes.size(), size_t(1));
        QCOMPARE(rig.outcomes[0].error().message, QStringLiteral("The desktop's screen sharing failed."));
        QVERIFY(!rig.session.panel() && !rig.session.outline());
        QCOMPARE(rig.session.state(), ManualCaptureSession::State::idle);
        // No frame was handled as progress, and no further grab was tried.
        rig.session.drainQueue();
        QCoreApplication::processEvents();
        QCOMPARE(handled.count(), 0);
        QCOMPARE(rig.outcomes.size(), size_t(1));
        QCOMPARE(grabber.grabs.load(), 1);
    }

    // The panel in its four states, to look at.
    void panelStates() {
        ScrollCaptureControlPanel panel;
        QCOMPARE(panel.size(), QSize(300, 132));
        savePanel(&panel, QStringLiteral("waiting"));
        int starts = 0, dones = 0;
        panel.onStart = [&] { ++starts; };
        panel.onDone = [&] { ++dones; };
        panel.primaryTapped();
        panel.showCapturing();
        QCOMPARE(panel.status(), QStringLiteral("Scroll down through the content, then click Done."));
        savePanel(&panel, QStringLiteral("capturing"));
        const SyntheticPage page(pageOf(480, 360, 1200));
        panel.updatePreview(page.frame(200), 2);
        QCOMPARE(panel.status(), QStringLiteral("2 sections captured — keep scrolling, then Done."));
        savePanel(&panel, QStringLiteral("counting"));
        panel.primaryTapped();
        QCOMPARE(starts, 1);
        QCOMPARE(dones, 1);
        // Dragged by its background, but never onto the captured area.
        panel.position(QPointF(100, 500));
        panel.setKeepOut(QRect(100, 100, 400, 300));
        QCOMPARE(panel.dragTarget(QPoint(120, 420)), QPoint(120, 420));
        QCOMPARE(panel.dragTarget(QPoint(120, 360)), QPoint(100, 500));
        panel.updatePreview(QImage(), 0);
        QCOMPARE(panel.status(), QStringLiteral("Scroll down through the content, then click Done."));
        QVERIFY(panel.preview().isNull());
    }

    // The Part's placements in y-down coordinates, and never over the area.
    void placement_data() {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QList<QRectF>>("screens");  // geometry = visible area
        QTest::addColumn<QPointF>("panel");
        QTest::addColumn<QRectF>("capture");
        const QList<QRectF> one{QRectF(0, 0, 1440, 900)};
        const QList<QRectF> two{QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)};
        QTest::newRow("below, centred") << QRectF(400, 100, 400, 300) << one << QPointF(450, 416)
                                        << QRectF(400, 100, 400, 300);
        // 900 − 596 = 304 > 132 + 24 keeps it below; 900 − 745 = 155 < 156 moves it above.
        QTest::newRow("exactly h + 24 above the bottom: below")
            << QRectF(400, 100, 400, 644) << one << QPointF(450, 760) << QRectF(400, 100, 400, 644);
        QTest::newRow("h + 23: above") << QRectF(400, 200, 400, 545) << one << QPointF(450, 52)
                                       << QRectF(400, 200, 400, 545);
        QTest::newRow("clamped to the left margin")
            << QRectF(0, 100, 100, 100) << one << QPointF(8, 216) << QRectF(0, 100, 100, 100);
        QTest::newRow("full height, room beside")
            << QRectF(100, 0, 600, 900) << one << QPointF(716, 384) << QRectF(100, 0, 600, 900);
        QTest::newRow("whole screen, another monitor")
            << QRectF(0, 0, 1440, 900) << two << QPointF(2250, 474) << QRectF(0, 0, 1440, 900);
        QTest::newRow("whole screen, one monitor: shortened")
            << QRectF(0, 0, 1440, 900) << one << QPointF(570, 760) << QRectF(0, 0, 1440, 756);
        QTest::newRow("on no screen: the first screen")
            << QRectF(5000, 5000, 100, 100) << two << QPointF(1132, 760) << QRectF(5000, 5000, 100, 100);
        QTest::newRow("no screen at all: 1280 × 800")
            << QRectF(100, 100, 200, 200) << QList<QRectF>{} << QPointF(50, 316) << QRectF(100, 100, 200, 200);
    }
    void placement() {
        QFETCH(QRectF, area);
        QFETCH(QList<QRectF>, screens);
        QFETCH(QPointF, panel);
        QFETCH(QRectF, capture);
        QList<ManualPanelPlacement::Screen> list;
        for (const QRectF &s : screens) list.append({s, s});
        const auto placed = ManualPanelPlacement::place(area, QSizeF(300, 132), list, 4);
        QCOMPARE(placed.panelTopLeft, panel);
        QCOMPARE(placed.captureRect, capture);
        QCOMPARE(placed.shortened, capture != area);
        QVERIFY(!QRectF(placed.panelTopLeft, QSizeF(300, 132)).intersects(capture.adjusted(-4, -4, 4, 4)));
    }

    // The Part's own rule for an area that fills the screen: centred, 8
    // points from the top (which place() then moves off the area).
    void preferredPositionOfAFullScreenArea() {
        const QList<ManualPanelPlacement::Screen> one{{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)}};
        QCOMPARE(ManualPanelPlacement::preferredPosition(QRectF(0, 0, 1440, 900), QSizeF(300, 132), one),
                 QPointF(570, 33));
    }

    // The engine with the real manual capture: "Manual Scroll" opens the
    // panel over the selection, Done gives the engine's one completion.
    void engineRunsManualCapture() {
        ManualRig rig(pageOf(480, 360, 1200));
        FakeSelector selector;
        selector.answer = rig.world.selection();
        ScrollingScreenshotManager engine({[] { return ScrollCaptureMode::manual; }, [](Permission) { return true; },
                                           selector, rig.world, rig.world, rig.world,
                                           [&] {
                                               return QList<ScrollingScreenshotManager::ScreenInfo>{
                                                   {QStringLiteral("screen"), QRectF(rig.world.screen), 1.0}};
                                           },
                                           &rig.session});
        engine.selectionDelayMs = 0;
        std::vector<ScrollOutcome<QImage>> outcomes;
        engine.capture({}, [&](ScrollOutcome<QImage> outcome) { outcomes.push_back(std::move(outcome)); });
        QTRY_VERIFY(rig.session.panel());
        QVERIFY(rig.begin(0));
        QCOMPARE(rig.world.activated, 42u);  // the window in front when the request came
        QVERIFY(rig.tick(100));
        rig.panel()->primaryTapped();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), size_t(1), 20000);
        QVERIFY(outcomes[0].ok());
        QCOMPARE(opaqueImage(outcomes[0].value()), opaqueImage(rig.world.page.groundTruth({0, 100})));
        QVERIFY(!engine.isRunning());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestScrollManual)
#include "tst_scroll_manual.moc"
