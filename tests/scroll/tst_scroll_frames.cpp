#include "platform/ScreenGrabber.h"
#include "scroll/AutoCapturePlan.h"
#include "scroll/FrameCapture.h"
#include "scroll/FrameComparison.h"
#include "scroll/FrameFileLoader.h"
#include "scroll/PinnedContent.h"
#include "scroll/ScreenScrollFrameGrabber.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/ScrollSeamPolicy.h"
#include "scroll/SmoothScrollPlanner.h"

#include "testing/LogCapture.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QPainter>
#include <QTest>

#include <atomic>
#include <future>
#include <optional>

#include <limits>
#include <numeric>
#include <random>

namespace {

// Noise with a fixed seed: texture that never repeats.
QImage noise(int w, int h, unsigned seed, QImage::Format format = QImage::Format_RGB32) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb(rng() % 200, rng() % 200, rng() % 200);
    }
    return format == QImage::Format_RGB32 ? img : img.convertToFormat(format);
}

class FakeGrabber : public ScrollFrameGrabber {
public:
    int failuresLeft = 0;
    int calls = 0;
    QImage captureImageFast(const CaptureContext &context, const QRectF &rect) override {
        ++calls;
        if (failuresLeft > 0) {
            --failuresLeft;
            return {};
        }
        QImage img(FrameCapture::captureSize(rect, context.scale), QImage::Format_RGB32);
        img.fill(Qt::white);
        return img;
    }
};

// A desktop that asks the user which monitor to share when a stream opens
// (the stream opens once `answer` is set), and whose frames may stop coming
// (while `stuck`, until `unstick` is set).
struct ChooserDesk {
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::promise<void> unstick;
    std::shared_future<void> unstuck = unstick.get_future().share();
    std::atomic<bool> stuck{false};
};

class ChooserStream : public FrameStream {
public:
    ChooserStream(std::shared_ptr<ChooserDesk> desk, QSize size) : m_desk(std::move(desk)), m_size(size) {}
    QImage grabFrame() override {
        if (m_desk->stuck) m_desk->unstuck.wait();
        QImage image(m_size, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    }
    GrabError lastError() const override { return {}; }

private:
    std::shared_ptr<ChooserDesk> m_desk;
    QSize m_size;
};

class ChooserScreen : public ScreenGrabber {
public:
    explicit ChooserScreen(std::shared_ptr<ChooserDesk> desk) : m_desk(std::move(desk)) {}
    MonitorList monitors() override { return {}; }
    QImage grab(const GrabTarget &, bool) override { return {}; }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &target, bool) override {
        m_desk->answered.wait();
        return std::make_unique<ChooserStream>(m_desk, target.area.size());
    }
    GrabError lastError() const override { return {}; }

private:
    std::shared_ptr<ChooserDesk> m_desk;
};

// Hands a test's grabber to a factory that wants to own one.
class ScreenGrabberRef : public ScreenGrabber {
public:
    explicit ScreenGrabberRef(ScreenGrabber &target) : m_target(target) {}
    MonitorList monitors() override { return m_target.monitors(); }
    QImage grab(const GrabTarget &target, bool cursor) override { return m_target.grab(target, cursor); }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &target, bool cursor) override {
        return m_target.openStream(target, cursor);
    }
    GrabError lastError() const override { return m_target.lastError(); }
    bool opensStreamsSilently() const override { return m_target.opensStreamsSilently(); }

private:
    ScreenGrabber &m_target;
};

// A desktop whose streams are screen casts of one 400×300 monitor (opening
// one asks the desktop): a frame shows each pixel's position, so a crop can
// be told from a frame of the wrong area. `refusal` set: every cast fails so.
class CastScreen : public ScreenGrabber {
public:
    class Cast : public FrameStream {
    public:
        explicit Cast(QRect area) : m_area(area) {}
        QImage grabFrame() override {
            QImage image(m_area.size(), QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(m_area.x() + x, m_area.y() + y, 0));
            return image;
        }
        GrabError lastError() const override { return {}; }
        bool retarget(const QRect &area) override {
            if (!QRect(0, 0, 400, 300).contains(area)) return false;
            m_area = area;
            return true;
        }

    private:
        QRect m_area;
    };

    std::atomic<int> opened{0};
    std::atomic<int> stills{0};
    std::optional<GrabError> refusal;

    MonitorList monitors() override { return {}; }
    QImage grab(const GrabTarget &, bool) override {
        ++stills;
        return {};
    }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &target, bool) override {
        ++opened;
        if (refusal) return nullptr;
        return std::make_unique<Cast>(target.area);
    }
    GrabError lastError() const override { return refusal.value_or(GrabError{}); }
};

}  // namespace

class TestScrollFrames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captureSizeRoundsAndNeverVanishes() {
        QCOMPARE(FrameCapture::captureSize(QRectF(0, 0, 0.4, 0.3), 1.0), QSize(1, 1));
        QCOMPARE(FrameCapture::captureSize(QRectF(0, 0, 100.25, 50.5), 2.0), QSize(201, 101));
        QCOMPARE(FrameCapture::captureSize(QRectF(0, 0, 10.5, 10.49), 1.0), QSize(11, 10));
        CaptureContext ctx;
        ctx.displayOrigin = QPointF(1920, 0);
        QCOMPARE(FrameCapture::sourceRect(ctx, QRectF(2000, 100, 50, 60)), QRectF(80, 100, 50, 60));
    }

    void captureFrameRetriesOnceAfterAPause() {
        FakeGrabber grabber;
        CaptureContext ctx;
        ctx.scale = 2;
        std::vector<std::chrono::milliseconds> pauses;
        auto sleep = [&](std::chrono::milliseconds d) { pauses.push_back(d); };

        grabber.failuresLeft = 1;
        const QImage once = FrameCapture::captureFrame(grabber, ctx, QRectF(0, 0, 30, 20), sleep);
        QCOMPARE(once.size(), QSize(60, 40));
        QCOMPARE(once.devicePixelRatio(), 1.0);
        QCOMPARE(grabber.calls, 2);
        QCOMPARE(pauses.size(), size_t(1));
        QCOMPARE(pauses[0], std::chrono::milliseconds(150));

        grabber.calls = 0;
        grabber.failuresLeft = 2;
        QVERIFY(FrameCapture::captureFrame(grabber, ctx, QRectF(0, 0, 30, 20), sleep).isNull());
        QCOMPARE(grabber.calls, 2);
    }

    // The first frame waits past the short bound while its stream opens
    // (the user choosing a monitor); later frames keep the short bound.
    void firstScreenFrameWaitsForTheChooser() {
        using namespace std::chrono_literals;
        LogCapture log;
        auto desk = std::make_shared<ChooserDesk>();
        ScreenScrollFrameGrabber grabber([desk] { return std::make_unique<ChooserScreen>(desk); }, 50ms, 600s);
        CaptureContext context;
        context.displayBounds = QRectF(0, 0, 200, 100);
        context.scale = 1.0;
        const QRectF rect(10, 10, 40, 20);
        std::future<QImage> first =
            std::async(std::launch::async, [&] { return grabber.captureImageFast(context, rect); });
        QTRY_VERIFY(log.contains(QStringLiteral("frame grab — waiting for the desktop to share the screen")));
        desk->answer.set_value();
        QCOMPARE(first.get().size(), QSize(40, 20));

        desk->stuck = true;
        QVERIFY(grabber.captureImageFast(context, rect).isNull());
        QVERIFY(log.contains(QStringLiteral("frame grab — no answer from the display within 50ms")));
        desk->unstick.set_value();
    }

    // The page and the scrollbar strip beside it, grabbed in turn, come
    // from one cast for the whole capture, each cut to its own area; the
    // next capture opens one of its own.
    void oneCastServesEveryAreaOfACapture() {
        auto screen = std::make_shared<CastScreen>();
        ScreenScrollFrameGrabber grabber([screen] { return std::make_unique<ScreenGrabberRef>(*screen); });
        CaptureContext context;
        context.displayBounds = QRectF(0, 0, 400, 300);
        context.scale = 1.0;
        const QRectF page(20, 30, 100, 80), strip(110, 0, 40, 300);
        for (int i = 0; i < 5; ++i) {
            const QImage a = grabber.captureImageFast(context, page);
            const QImage b = grabber.captureImageFast(context, strip);
            QCOMPARE(a.size(), QSize(100, 80));
            QCOMPARE(a.pixel(5, 7), qRgb(25, 37, 0));
            QCOMPARE(b.size(), QSize(40, 300));
            QCOMPARE(b.pixel(3, 200), qRgb(113, 200, 0));
        }
        QCOMPARE(screen->opened.load(), 1);
        grabber.endCapture();
        QVERIFY(!grabber.captureImageFast(context, page).isNull());
        QCOMPARE(screen->opened.load(), 2);
        QVERIFY(grabber.sourceFailure().isEmpty());
    }

    // A cast the desktop fails, refuses or leaves unanswered ends the
    // capture with what happened: no stills in its place, no second ask,
    // and a failure is never called the user's refusal.
    void failedCastEndsTheCaptureWithWhatHappened_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("response");
        QTest::addColumn<QString>("says");
        QTest::newRow("portal error") << int(GrabError::Code::refused) << 2
                                      << QStringLiteral("The desktop's screen sharing failed.");
        QTest::newRow("user declined") << int(GrabError::Code::refused) << 1
                                       << QStringLiteral("The desktop's screen sharing was declined.");
        QTest::newRow("no answer") << int(GrabError::Code::timedOut) << 0
                                   << QStringLiteral(
                                          "The desktop's screen sharing didn't answer in time. Please try "
                                          "again.");
        QTest::newRow("no portal") << int(GrabError::Code::noDisplay) << 0 << QStringLiteral("xdg-desktop-portal");
    }
    void failedCastEndsTheCaptureWithWhatHappened() {
        QFETCH(int, code);
        QFETCH(int, response);
        QFETCH(QString, says);
        auto screen = std::make_shared<CastScreen>();
        screen->refusal = GrabError{GrabError::Code(code), response, QStringLiteral("cause")};
        ScreenScrollFrameGrabber grabber([screen] { return std::make_unique<ScreenGrabberRef>(*screen); });
        CaptureContext context;
        context.scale = 1.0;
        const QRectF page(20, 30, 100, 80);
        QVERIFY(FrameCapture::captureFrame(grabber, context, page, [](std::chrono::milliseconds) {}).isNull());
        QVERIFY(grabber.captureImageFast(context, page).isNull());
        QVERIFY2(grabber.sourceFailure().contains(says), qPrintable(grabber.sourceFailure()));
        QCOMPARE(screen->opened.load(), 1);
        QCOMPARE(screen->stills.load(), 0);

        // The next capture asks again.
        grabber.endCapture();
        screen->refusal.reset();
        QVERIFY(!grabber.captureImageFast(context, page).isNull());
        QVERIFY(grabber.sourceFailure().isEmpty());
        QCOMPARE(screen->opened.load(), 2);
    }

    void normalizedKeepsTheAnalysisLayoutAndRedrawsOthers() {
        const QImage premultiplied = noise(16, 16, 1, QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(FrameComparison::normalized(premultiplied).constBits(), premultiplied.constBits());
        const QImage grab = noise(16, 16, 2);  // RGB32: same bytes, opaque
        QCOMPARE(FrameComparison::normalized(grab).constBits(), grab.constBits());
        const QImage other = noise(16, 16, 3, QImage::Format_RGB888);
        const QImage n = FrameComparison::normalized(other);
        QCOMPARE(n.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(n.pixel(5, 7), other.pixel(5, 7));
        QVERIFY(FrameComparison::normalized(QImage()).isNull());
    }

    void imageDifference() {
        const QImage a = noise(300, 200, 4);
        QCOMPARE(FrameComparison::imageDifference(a, a), 0.0);
        QCOMPARE(FrameComparison::imageDifference(a, a.copy()), 0.0);
        // Every component raised by k (no clipping: noise stays below 200).
        QImage brighter = a.copy();
        for (int y = 0; y < brighter.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(brighter.scanLine(y));
            for (int x = 0; x < brighter.width(); ++x)
                line[x] = qRgb(qRed(line[x]) + 20, qGreen(line[x]) + 20, qBlue(line[x]) + 20);
        }
        QVERIFY(std::abs(FrameComparison::imageDifference(a, brighter) - 20.0) <= 1.0);
        QCOMPARE(FrameComparison::imageDifference(a, QImage()), std::numeric_limits<double>::max());
        QCOMPARE(FrameComparison::imageDifference(QImage(), a), std::numeric_limits<double>::max());
        // The cached form gives the same.
        QCOMPARE(FrameComparison::gridDifference(FrameComparison::differenceGrid(a),
                                                 FrameComparison::differenceGrid(brighter)),
                 FrameComparison::imageDifference(a, brighter));
    }

    void samplesAverageTheCropAndWidenFractionalEdges() {
        QImage img(64, 8, QImage::Format_RGB32);
        img.fill(qRgb(0, 0, 0));
        for (int y = 4; y < 8; ++y)
            for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(255, 255, 255));
        // Rows 4…7 are white: a crop of them is all 255 (luma of white).
        auto white = FrameComparison::samples(img, QRectF(0, 4, 64, 4), 64, 1);
        QVERIFY(white);
        QCOMPARE(int(white->front()), 255);
        // (0, 3.5, 64, 0.6) widens to rows 3…4: half black, half white.
        auto mixed = FrameComparison::samples(img, QRectF(0, 3.5, 64, 0.6), 1, 1);
        QVERIFY(mixed);
        QCOMPARE(int(mixed->front()), 128);
        // Luma weights: pure red is 0.299 × 255.
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        QCOMPARE(int(FrameComparison::samples(red, QRectF(0, 0, 8, 8), 1, 1)->front()), 76);
        QVERIFY(!FrameComparison::samples(img, QRectF(100, 0, 10, 10), 4, 4));
        QVERIFY(!FrameComparison::samples(QImage(), QRectF(0, 0, 10, 10), 4, 4));
    }

    void smoothScrollDeltas_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("-120 in 8") << -120 << 8 << QList<int>{-5, -14, -19, -22, -22, -19, -14, -5};
        QTest::newRow("5 in 8") << 5 << 8 << QList<int>{1, 1, 1, 1, 1};
        QTest::newRow("0") << 0 << 8 << QList<int>{};
    }
    void smoothScrollDeltas() {
        QFETCH(int, total);
        QFETCH(int, steps);
        QFETCH(QList<int>, expected);
        const auto deltas = SmoothScrollPlanner::deltas(total, steps);
        QCOMPARE(QList<int>(deltas.begin(), deltas.end()), expected);
        // Any total adds up exactly.
        for (int t : {1, 7, 383, 384, 999, -1000, 12345}) {
            const auto d = SmoothScrollPlanner::deltas(t, SmoothScrollPlanner::eventCount(t));
            QCOMPARE(std::accumulate(d.begin(), d.end(), 0), t);
        }
    }

    void smoothScrollEventCount() {
        QCOMPARE(SmoothScrollPlanner::eventCount(383), 8);
        QCOMPARE(SmoothScrollPlanner::eventCount(384), 8);
        QCOMPARE(SmoothScrollPlanner::eventCount(-700), 14);
        QCOMPARE(SmoothScrollPlanner::eventCount(1000), 18);
    }

    void autoCaptureSteps() {
        const auto small = AutoCapturePlan::initialSteps(200);
        QCOMPARE(small.step, 120);
        QCOMPARE(small.bigStep, 160);
        QCOMPARE(small.stepLimit, 140);
        const auto large = AutoCapturePlan::initialSteps(1000);
        QCOMPARE(large.step, 250);
        QCOMPARE(large.bigStep, 700);
        PageMotionModel model;
        model.headerHeight = 500;
        model.footerHeight = 440;
        QCOMPARE(AutoCapturePlan::replannedStep(large, model, 1000, 1.0, 1.0), 700);  // band of 60 px
        model.headerHeight = 100;
        model.footerHeight = 0;
        QCOMPARE(AutoCapturePlan::replannedStep(large, model, 1000, 1.0, 2.0), 382);  // 900 × 0.85 ÷ 2
    }

    void expectedOverlaps() {
        const auto e = AutoCapturePlan::expectedOverlaps({0, 240, 480}, 1.0, 400);
        QCOMPARE(e.size(), size_t(3));
        QVERIFY(!e[0]);
        QCOMPARE(*e[1], 160);
        QVERIFY(!e[2]);
        QCOMPARE(*AutoCapturePlan::expectedOverlaps({0, 101}, 0.9, 400)[1], 309);
        QVERIFY(AutoCapturePlan::expectedOverlaps({}, 1.0, 400).empty());
    }

    void trustedMeasuredTravel_data() {
        QTest::addColumn<int>("measured");  // −1: none
        QTest::addColumn<int>("expected");  // −1: none
        QTest::addColumn<bool>("isFinal");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("no measurement") << -1 << 100 << false << false;
        QTest::newRow("no expectation") << 37 << -1 << false << true;
        QTest::newRow("within 24") << 124 << 100 << false << true;
        QTest::newRow("beyond 24") << 125 << 100 << false << false;
        QTest::newRow("short of it") << 75 << 100 << false << false;
        QTest::newRow("last frame short") << 10 << 100 << true << true;
        QTest::newRow("last frame too far") << 125 << 100 << true << false;
        QTest::newRow("tenth of 500") << 550 << 500 << false << true;
        QTest::newRow("beyond a tenth") << 551 << 500 << false << false;
    }
    void trustedMeasuredTravel() {
        QFETCH(int, measured);
        QFETCH(int, expected);
        QFETCH(bool, isFinal);
        QFETCH(bool, trusted);
        const auto r =
            ScrollSeamPolicy::trustedMeasuredTravel(measured < 0 ? std::nullopt : std::optional(measured),
                                                    expected < 0 ? std::nullopt : std::optional(expected), isFinal);
        QCOMPARE(r.has_value(), trusted);
        if (trusted) QCOMPARE(*r, measured);
    }

    // Frames of a page 120 px apart, each with an element painted at the
    // same place on the screen: content there repeats in the stitched
    // image, plain space there does not, nor does a sticky header.
    void pinnedContentRepeats_data() {
        QTest::addColumn<QRect>("pinned");  // where the element sits in every frame; empty: none
        QTest::addColumn<bool>("plain");    // one colour (a plain sidebar background)
        QTest::addColumn<int>("header");    // rows the stitcher shows once at the top
        QTest::addColumn<bool>("repeats");
        QTest::newRow("no fixed element") << QRect() << false << 0 << false;
        QTest::newRow("sidebar with text") << QRect(0, 0, 40, 300) << false << 0 << true;
        QTest::newRow("plain sidebar") << QRect(0, 0, 40, 300) << true << 0 << false;
        QTest::newRow("floating button") << QRect(150, 200, 12, 12) << false << 0 << true;
        QTest::newRow("sticky header") << QRect(0, 0, 200, 30) << false << 30 << false;
    }
    void pinnedContentRepeats() {
        QFETCH(QRect, pinned);
        QFETCH(bool, plain);
        QFETCH(int, header);
        QFETCH(bool, repeats);
        const QImage page = noise(200, 900, 7);
        const QImage element = plain ? QImage() : noise(pinned.width(), pinned.height(), 11);
        std::vector<QImage> frames;
        std::vector<std::optional<int>> known{std::nullopt};
        for (int offset = 0; offset <= 480; offset += 120) {
            QImage frame = page.copy(0, offset, 200, 300);
            for (int y = pinned.top(); y <= pinned.bottom() && !pinned.isEmpty(); ++y)
                for (int x = pinned.left(); x <= pinned.right(); ++x)
                    frame.setPixel(x, y,
                                   plain ? qRgb(230, 230, 250) : element.pixel(x - pinned.left(), y - pinned.top()));
            frames.push_back(frame);
            if (offset > 0) known.push_back(120);
        }
        QCOMPARE(PinnedContent::repeatsInResult(frames, known, header, 0), repeats);
        // Steps whose travel is not known say nothing (their seams are
        // reported as uncertain already).
        QVERIFY(!PinnedContent::repeatsInResult(frames, std::vector<std::optional<int>>(frames.size()), header, 0));
    }

    // Frames grabbed while the user scrolls by hand: what stays put without
    // being fixed on the screen. A frame the browser had not drawn to the
    // bottom yet shows the page's background there, as the next frame does
    // where the page has a gap; the pointer lights up what passes under it.
    // Neither is content fixed on the screen; a floating button still is.
    void manualFramesPinned_data() {
        QTest::addColumn<QString>("frames");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("half drawn, as any frames") << "half drawn" << false << true;
        QTest::newRow("half drawn") << "half drawn" << true << false;
        QTest::newRow("floating button") << "button" << true << true;
        QTest::newRow("hover under the pointer") << "hover" << true << false;
    }
    void manualFramesPinned() {
        QFETCH(QString, frames);
        QFETCH(bool, manual);
        QFETCH(bool, pinned);
        // Dark text-like noise on white, with a gap of plain white rows.
        QImage page = noise(200, 600, 9);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (y >= 370 || qGray(page.pixel(x, y)) > 90) page.setPixel(x, y, qRgb(255, 255, 255));
        QImage older = page.copy(0, 0, 200, 300);
        QImage newer = page.copy(0, 120, 200, 300);
        if (frames == QLatin1String("half drawn")) QPainter(&older).fillRect(0, 260, 200, 40, Qt::white);
        if (frames == QLatin1String("button") || frames == QLatin1String("hover")) {
            QPainter(&older).fillRect(150, 100, 20, 12, QColor(40, 90, 200));
            QPainter(&newer).fillRect(150, 100, 20, 12, QColor(40, 90, 200));
        }
        PinnedContent::Unfixed unfixed;
        unfixed.background = manual;
        if (frames == QLatin1String("hover")) unfixed.pointerArea = QRect(140, 80, 48, 48);
        QCOMPARE(PinnedContent::pinnedPixels(older, newer, 120, 0, 300, unfixed) >= PinnedContent::kMinPixels, pinned);
    }

    void frameBudgetStopsAtTheCapOrTheBytes() {
        const QImage frame(100, 100, QImage::Format_RGB32);  // 40 000 bytes
        ScrollFrameBudget byBytes(600, 100000);
        QVERIFY(byBytes.tryAdd(frame));
        QVERIFY(byBytes.tryAdd(frame));
        QVERIFY(!byBytes.tryAdd(frame));
        QCOMPARE(QByteArray(byBytes.refusal()), QByteArray("memory budget"));
        QCOMPARE(byBytes.frames(), 2);
        QCOMPARE(byBytes.bytes(), qint64(80000));

        ScrollFrameBudget byCount(2);
        QVERIFY(byCount.tryAdd(frame));
        QVERIFY(byCount.tryAdd(frame));
        QVERIFY(!byCount.tryAdd(frame));
        QCOMPARE(QByteArray(byCount.refusal()), QByteArray("frame limit"));
        // 200 frames of 3840 × 2520 at 2× would be 7.7 GB: the default budget
        // stops well before.
        ScrollFrameBudget autoRun(ScrollFrameBudget::kAutoFrameLimit);
        QVERIFY(!autoRun.canAdd(qint64(3840) * 2520 * 4 * 200));
    }

    // Frames from files: decoded once into the analysis layout, refused from
    // the header when the decode would pass the budget, read only from
    // regular files under the size cap.
    void frameFileLoader() {
        QTemporaryDir dir;
        const QImage frame = noise(64, 48, 9);
        QByteArray deep;
        {
            QBuffer b(&deep);
            QVERIFY(b.open(QIODevice::WriteOnly));
            QVERIFY(frame.convertToFormat(QImage::Format_RGBA64).save(&b, "PNG"));
        }
        const auto header = FrameFileLoader::probe(deep);
        QVERIFY(header.ok());
        QCOMPARE(header.value().size, QSize(64, 48));
        QCOMPARE(header.value().frameBytes, qint64(64 * 48 * 4));
        QCOMPARE(header.value().peakBytes, qint64(64 * 48 * 12));  // 8 decoded + 4 converted
        QVERIFY(!FrameFileLoader::decode(deep, 64 * 48 * 12 - 1).ok());
        const auto decoded = FrameFileLoader::decode(deep, 64 * 48 * 12);
        QVERIFY(decoded.ok());
        const QImage image = decoded.value();
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);  // the PNG has alpha
        // The analysis reads it in place: no second conversion.
        QCOMPARE(FrameComparison::normalized(image).constBits(), image.constBits());
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), frame);

        QVERIFY(!FrameFileLoader::decode(QByteArray("GIF89a nonsense"), 1 << 20).ok());
        QVERIFY(!FrameFileLoader::decode(deep.left(deep.size() / 2), 1 << 20).ok());

        const QString path = dir.filePath(QStringLiteral("f.png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(deep);
        f.close();
        QVERIFY(FrameFileLoader::load(path, 1 << 20).ok());
        const auto capped = FrameFileLoader::load(path, 1 << 20, deep.size() - 1);
        QVERIFY(!capped.ok());
        QVERIFY(capped.error().message.contains(QStringLiteral("too large")));
        QVERIFY(!FrameFileLoader::readRegularFile(dir.path()).ok());  // a folder
        QVERIFY(!FrameFileLoader::readRegularFile(dir.filePath(QStringLiteral("missing.png"))).ok());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestScrollFrames)
#include "tst_scroll_frames.moc"
