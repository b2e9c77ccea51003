#include "ScrollWorldFakes.h"
#include "SyntheticPage.h"
#include "testing/LogCapture.h"

#include "scroll/AutoScrollCapture.h"
#include "scroll/ScrollParkPlan.h"
#include "scroll/ScrollSelectionGeometry.h"
#include "scroll/ScrollingScreenshotManager.h"
#include "scroll/WheelCalibration.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QImage opaque(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

struct Progresses {
    std::vector<std::pair<int, int>> calls;
    AutoScrollCapture::Progress callback() {
        return [this](int kept, int total) { calls.emplace_back(kept, total); };
    }
};

ScrollOutcome<QImage> runAuto(ScrollWorld &world, bool allowFallback = false, Progresses *progress = nullptr,
                              qint64 bytes = ScrollFrameBudget::kDefaultFrameBytes) {
    AutoScrollCapture capture({world, world, world});
    capture.frameBytesLimit = bytes;
    Progresses own;
    Progresses &p = progress ? *progress : own;
    return capture.run({world.context(), world.selection(), allowFallback, world.now()}, p.callback());
}

// The calls of the wheel, in a run on a remote desktop (one call a step),
// that stall in aDesktopThatStallsMidRunDoesNotCutThePageShort(): after the
// wheel is primed (one click down and one up) and two probes, the first
// step, whose first click shows at once and the others seconds late, and
// the next step, none of whose clicks shows before that.
constexpr int kPartlyStalledStepCall = 5;
constexpr int kStalledStepCall = 6;

}  // namespace

// The engine in a simulated world: a page scrolled by wheel clicks, grabs
// painting it at its offset, a clock that moves only when the run pauses.
class TestScrollEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(SyntheticPage::loadFont(), "DejaVuSans.ttf is missing"); }

    // Pages of every kind come back pixel for pixel, down to their end.
    void autoCaptureIsPixelExact_data() {
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("footer");
        QTest::addColumn<int>("pixelsPerClick");
        QTest::addColumn<bool>("animated");
        QTest::newRow("plain, 37 px per click") << 0 << 0 << 37 << false;
        QTest::newRow("plain, 100 px per click") << 0 << 0 << 100 << false;
        QTest::newRow("sticky header and footer") << 48 << 32 << 41 << false;
        QTest::newRow("animated corner") << 0 << 0 << 53 << true;
    }
    void autoCaptureIsPixelExact() {
        QFETCH(int, header);
        QFETCH(int, footer);
        QFETCH(int, pixelsPerClick);
        QFETCH(bool, animated);
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 2000;
        spec.headerHeight = header;
        spec.footerHeight = footer;
        ScrollWorld world(spec, pixelsPerClick);
        world.animated = animated;
        Progresses progress;
        const ScrollOutcome<QImage> outcome = runAuto(world, false, &progress);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        const std::vector<int> offsets = world.distinctOffsets();
        QCOMPARE(offsets.back(), world.page.maxOffset());
        const QStringList lines = log.take();
        if (!animated) {
            QCOMPARE(opaque(outcome.value()), opaque(world.page.groundTruth(offsets)));
        } else {
            // The spinner differs in every frame; the page around it still lines up.
            QCOMPARE(outcome.value().height(), world.page.groundTruth(offsets).height());
        }
        // One wheel click measured from the settled frames, never assumed.
        QVERIFY(lines.filter(QRegularExpression("^probe — " + QString::number(pixelsPerClick) + "px per wheel click, "))
                    .size() == 1);
        QVERIFY(!lines.filter(QStringLiteral("stopped because reached bottom")).isEmpty());
        QVERIFY(!lines.filter(QStringLiteral("scroll snip complete in")).isEmpty());
        // Progress counts each kept frame, then the total before stitching.
        QVERIFY(progress.calls.size() >= 2);
        const auto [kept, total] = progress.calls.back();
        QCOMPARE(kept, total);
        QCOMPARE(progress.calls[progress.calls.size() - 2], std::make_pair(kept, kept + 1));
        // The pointer is back, the shield gone and the input given back.
        QCOMPARE(world.pointerAt, QPoint(5, 5));
        QCOMPARE(world.runsEnded, 1);
        QVERIFY(!world.shields.empty());
        QVERIFY(world.shields.back().isEmpty());
        QVERIFY(!world.escapeGrabbed);
    }

    // Every spot of the page changes under the pointer: the frames are
    // grabbed with the pointer off the area, so none shows a hover state,
    // and the wheel still reaches the page.
    void noHoverStateInAnyFrame() {
        SyntheticPageSpec spec;
        spec.contentHeight = 1800;
        ScrollWorld world(spec, 47);
        world.hoverEverywhere = true;
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        const std::vector<int> offsets = world.distinctOffsets();
        QCOMPARE(offsets.back(), world.page.maxOffset());
        QCOMPARE(opaque(outcome.value()), opaque(world.page.groundTruth(offsets)));
        QVERIFY(outcome.notice().isEmpty());
    }

    // A page that reacts only to the second probe: the first probe's clicks
    // moved nothing, so only the second one's distance is counted.
    void retriedProbeCountsOnlyTheScrollThatMoved() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1600;
        ScrollWorld world(spec, 43);
        world.ignoredClicks = 2;  // the probe of 120 px is 2 clicks at the assumed 60 px
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY(outcome.ok());
        QVERIFY(log.take().contains(QStringLiteral("no movement after the probe scroll — trying once more")));
        QCOMPARE(opaque(outcome.value()), opaque(world.page.groundTruth(world.distinctOffsets())));
    }

    // Input whose first click may not reach the page (a remote desktop
    // session): a click down and one up go first, so the probes' clicks all
    // count and the run learns the size of a click and takes several per
    // step, sent together. Where the first is lost the run starts at most
    // one click above where the user left the page; where none is, exactly
    // there.
    void firstClickThatMayBeLost_data() {
        QTest::addColumn<int>("startOffset");
        QTest::addColumn<int>("ignoredClicks");
        QTest::addColumn<int>("firstOffset");
        QTest::newRow("lost, at the top") << 0 << 1 << 0;
        QTest::newRow("lost, mid-page") << 215 << 1 << 215 - 43;
        QTest::newRow("not lost, mid-page") << 215 << 0 << 215;
    }
    void firstClickThatMayBeLost() {
        QFETCH(int, startOffset);
        QFETCH(int, ignoredClicks);
        QFETCH(int, firstOffset);
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 2400;
        ScrollWorld world(spec, 43);
        world.offset = startOffset;
        world.ignoredClicks = ignoredClicks;
        world.remoteDesktop = true;
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        QVERIFY2(world.wheelCalls < world.clicks, qPrintable(QString::number(world.wheelCalls)));
        const QString text = log.text();
        QVERIFY2(text.contains(QStringLiteral("43px per wheel click")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("trying once more")));
        // The page from where the first frame showed it to its end.
        const QImage content = world.page.content();
        QCOMPARE(opaque(outcome.value()),
                 opaque(content.copy(0, firstOffset, content.width(), content.height() - firstOffset)));
    }

    // Frames that show the page 0.9 s late, as a loaded desktop's screen cast
    // can, from a grabber that says they may: the run waits for them and the
    // page comes back whole.
    void lateFramesOfAStream() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1600;
        ScrollWorld world(spec, 43);
        world.lagSeconds = 0.9;
        world.reportedLag = std::chrono::milliseconds(1500);
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        const std::vector<int> offsets = world.distinctOffsets();
        QCOMPARE(offsets.back(), world.page.maxOffset());
        QCOMPARE(opaque(outcome.value()), opaque(world.page.groundTruth(offsets)));
    }

    // Frames that come only as the page changes (a screen cast), late or
    // not: the run waits for the frames after each scroll, and a step
    // where the page stays (its end) waits a few times the lag the page
    // showed rather than the longest lag a desktop may have; the page
    // still comes back whole, in well under the time a run that sits out
    // the assumed lag takes.
    void framesThatComeOnlyAsThePageChanges_data() {
        QTest::addColumn<double>("lag");
        QTest::newRow("on time") << 0.0;
        QTest::newRow("0.3 s late") << 0.3;
    }
    void framesThatComeOnlyAsThePageChanges() {
        QFETCH(double, lag);
        SyntheticPageSpec spec;
        spec.contentHeight = 2400;
        const auto run = [&](bool framesOnChange, double &seconds) {
            ScrollWorld world(spec, 43);
            world.lagSeconds = lag;
            world.reportedLag = std::chrono::milliseconds(1500);
            world.framesOnChange = framesOnChange;
            const double start = world.now();
            const ScrollOutcome<QImage> outcome = runAuto(world);
            seconds = world.lastGrabAt - start;
            if (!outcome.ok()) return QStringLiteral("failed: ") + outcome.error().message;
            const std::vector<int> offsets = world.distinctOffsets();
            if (offsets.back() != world.page.maxOffset()) return QStringLiteral("stopped short");
            if (opaque(outcome.value()) != opaque(world.page.groundTruth(offsets))) return QStringLiteral("wrong page");
            if (framesOnChange && world.frameWaits == 0) return QStringLiteral("never waited for a frame");
            return QStringLiteral("whole");
        };
        double polled = 0;
        double frameByFrame = 0;
        QCOMPARE(run(false, polled), QStringLiteral("whole"));
        QCOMPARE(run(true, frameByFrame), QStringLiteral("whole"));
        qInfo("lag %.1f s: %.1f s waiting out the lag, %.1f s frame by frame", lag, polled, frameByFrame);
        QVERIFY2(frameByFrame < polled - 1.5, qPrintable(QStringLiteral("%1 vs %2").arg(frameByFrame).arg(polled)));
    }

    // A page slow to show the first click only (seen: a browser's first
    // scroll taking 1.3 s under load, later clicks showing in 0.1 s): the run
    // waits for that click once, and no later wait grows with it, the first
    // probe's watch for a page on its way included (it waited as long again).
    void oneSlowFirstMoveSlowsOnlyItself() {
        SyntheticPageSpec spec;
        spec.contentHeight = 2400;
        const auto run = [&](double firstMoveDelay) {
            ScrollWorld world(spec, 43);
            world.lagSeconds = 0.1;
            world.reportedLag = std::chrono::milliseconds(1500);
            world.framesOnChange = true;
            world.firstMoveDelay = firstMoveDelay;
            const double start = world.now();
            const ScrollOutcome<QImage> outcome = runAuto(world);
            if (!outcome.ok()) return -1.0;
            const std::vector<int> offsets = world.distinctOffsets();
            if (offsets.back() != world.page.maxOffset() ||
                opaque(outcome.value()) != opaque(world.page.groundTruth(offsets)))
                return -1.0;
            return world.lastGrabAt - start;
        };
        const double prompt = run(0), slowFirst = run(1.3);
        qInfo("%.2f s with every click prompt, %.2f s with a slow first one", prompt, slowFirst);
        QVERIFY(prompt > 0 && slowFirst > 0);
        QVERIFY2(slowFirst - prompt < 1.3 + 0.3, qPrintable(QStringLiteral("%1 vs %2").arg(slowFirst).arg(prompt)));
    }

    // A desktop starved of time shows the page's first move seconds late
    // (seen under a CPU hog: 6 s and more without a frame after the clicks),
    // later ones at once: the run looks once more, for longer, before it
    // takes the page as one that does not scroll, and the page comes back
    // whole instead of as one screen.
    void firstMoveSecondsLate() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1600;
        ScrollWorld world(spec, 43);
        world.lagSeconds = 0.1;
        world.reportedLag = std::chrono::milliseconds(1500);
        world.framesOnChange = true;
        world.firstMoveDelay = 6.5;
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        QVERIFY2(!log.contains(QStringLiteral("page did not scroll")), qPrintable(log.text()));
        const std::vector<int> offsets = world.distinctOffsets();
        QCOMPARE(offsets.back(), world.page.maxOffset());
        QCOMPARE(opaque(outcome.value()), opaque(world.page.groundTruth(offsets)));
    }

    // A desktop that stalls now and then in the middle of a run (seen under
    // GNOME on a loaded machine: a click of the second probe took 9 s to
    // show in full, then a step's clicks more than the 2 s the step waited,
    // and the page was taken as at its end after a quarter of it): a step
    // whose clicks show late is watched for as long as such a move took
    // before it counts as the end, and the page comes back whole.
    void aDesktopThatStallsMidRunDoesNotCutThePageShort() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 2400;
        ScrollWorld world(spec, 43);
        world.lagSeconds = 0.1;
        world.reportedLag = std::chrono::milliseconds(1500);
        world.framesOnChange = true;
        world.remoteDesktop = true;
        world.lateWheelCalls = {{kPartlyStalledStepCall, 1, 0.3}, {kStalledStepCall, 0, 0.9}};
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        const std::vector<int> offsets = world.distinctOffsets();
        // The run's log in full when it fails (a failure message is cut short).
        if (offsets.back() != world.page.maxOffset() || !log.contains(QStringLiteral("looking again")))
            qInfo().noquote() << log.text();
        QCOMPARE(offsets.back(), world.page.maxOffset());
        QCOMPARE(opaque(outcome.value()), opaque(world.page.groundTruth(offsets)));
        QVERIFY(log.contains(QStringLiteral("looking again")));
    }

    // Input the desktop refuses for the run (its dialog cancelled): nothing
    // is scrolled or grabbed; manual capture when allowed, else the notice
    // that automatic scrolling needs input. The input is given back either way.
    void refusedInput_data() {
        QTest::addColumn<bool>("allowFallback");
        QTest::addColumn<QString>("message");
        QTest::newRow("fallback to manual") << true << QStringLiteral("Switching to manual scroll…");
        QTest::newRow("auto only") << false
                                   << QStringLiteral(
                                          "Enable Accessibility for Quibra to auto-scroll, or switch "
                                          "Scroll Mode to Manual in Preferences.");
    }
    void refusedInput() {
        QFETCH(bool, allowFallback);
        QFETCH(QString, message);
        SyntheticPageSpec spec;
        spec.contentHeight = 1200;
        ScrollWorld world(spec, 41);
        world.inputRefused = true;
        const ScrollOutcome<QImage> outcome = runAuto(world, allowFallback);
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error().message, message);
        QCOMPARE(outcome.error().isFallback, allowFallback);
        QCOMPARE(world.clicks, 0);
        QCOMPARE(world.grabs, 0);
        QVERIFY(world.pointerMoves.empty());
        QCOMPARE(world.runsBegun, 1);
        QCOMPARE(world.runsEnded, 1);
    }

    // A page that never scrolls: manual capture when allowed, else one screen.
    void pageThatDoesNotScroll_data() {
        QTest::addColumn<bool>("allowFallback");
        QTest::newRow("fallback to manual") << true;
        QTest::newRow("single screen") << false;
    }
    void pageThatDoesNotScroll() {
        QFETCH(bool, allowFallback);
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1200;
        ScrollWorld world(spec, 40);
        world.ignoredClicks = 1000;
        const ScrollOutcome<QImage> outcome = runAuto(world, allowFallback);
        const QStringList lines = log.take();
        if (allowFallback) {
            QVERIFY(!outcome.ok());
            QCOMPARE(outcome.error().message, QStringLiteral("Switching to manual scroll…"));
            QVERIFY(outcome.error().isFallback);
            QVERIFY(!lines.filter(QStringLiteral("page did not scroll; falling back to manual")).isEmpty());
        } else {
            QVERIFY(outcome.ok());
            QCOMPARE(opaque(outcome.value()), opaque(world.page.frame(0)));
            QVERIFY(!lines.filter(QStringLiteral("page did not scroll; capturing a single screen")).isEmpty());
        }
        QCOMPARE(world.pointerAt, QPoint(5, 5));
    }

    // Failures and stops: each with its message or stop reason.
    void failuresAndStops() {
        SyntheticPageSpec spec;
        spec.contentHeight = 2400;
        {
            LogCapture log;
            ScrollWorld world(spec, 40);
            world.failFromGrab = 0;
            const auto outcome = runAuto(world);
            QVERIFY(!outcome.ok());
            QCOMPARE(outcome.error().message, QStringLiteral("Couldn't capture the selected area."));
            QCOMPARE(world.pointerAt, QPoint(5, 5));
        }
        {
            // A grab that fails later ends the loop; what was kept is stitched.
            LogCapture log;
            ScrollWorld world(spec, 40);
            world.failFromGrab = 16;
            const auto outcome = runAuto(world);
            QVERIFY(outcome.ok());
            QVERIFY(!log.take().filter(QStringLiteral("stopped because capture failed at frame")).isEmpty());
        }
        {
            // The memory budget ends the run with the frames that fit.
            LogCapture log;
            ScrollWorld world(spec, 40);
            const qint64 frameBytes = qint64(world.page.frameWidth()) * world.page.frameHeight() * 4;
            const auto outcome = runAuto(world, false, nullptr, frameBytes * 3);
            QVERIFY(outcome.ok());
            QVERIFY(!log.take().filter(QStringLiteral("stopped because memory budget")).isEmpty());
            const std::vector<int> offsets = world.distinctOffsets();
            QCOMPARE(opaque(outcome.value()),
                     opaque(world.page.groundTruth(std::vector<int>(offsets.begin(), offsets.begin() + 3))));
        }
        {
            // Esc stops the run at once: "Cancelled.", the pointer back.
            LogCapture log;
            ScrollWorld world(spec, 40);
            world.escapeAfterClicks = 9;
            const auto outcome = runAuto(world);
            QVERIFY(!outcome.ok());
            QVERIFY(outcome.error().isCancellation());
            QCOMPARE(world.pointerAt, QPoint(5, 5));
            QVERIFY(world.shields.back().isEmpty());
            QVERIFY(world.clicks < 20);
        }
    }

    // 200 frames end the loop: (200, 201) is the last report during it,
    // (200, 200) the one before stitching.
    void frameCap() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.viewportHeight = 60;
        spec.width = 200;
        spec.contentHeight = 40000;
        ScrollWorld world(spec, 20);
        Progresses progress;
        const auto outcome = runAuto(world, false, &progress);
        QVERIFY(outcome.ok());
        QVERIFY(!log.take().filter(QStringLiteral("stopped because hit maxSteps (200)")).isEmpty());
        // The page went on: the image is kept, and the user told it ends early.
        QVERIFY(outcome.notice().endsWith(AutoScrollCapture::kStoppedEarly));
        QCOMPARE(progress.calls.back(), std::make_pair(200, 200));
        QCOMPARE(progress.calls[progress.calls.size() - 2], std::make_pair(200, 201));
    }

    // A button fixed on the screen over the scrolling page repeats once per
    // frame in the stitched image: the image comes with the notice that says
    // so, never as a plain result.
    void fixedButtonRepeatsWithANotice() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1600;
        spec.floatingButton = true;
        ScrollWorld world(spec, 41);
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        QVERIFY2(outcome.notice().contains(AutoScrollCapture::kPinnedRepeats), qPrintable(outcome.notice()));
        QVERIFY(outcome.value().text(QStringLiteral("Comment")).contains(QStringLiteral("repeats")));
    }

    // A fixed header's shadow over the rows below it, taller than the
    // overlap the planned steps leave: the probe's frames measure the header
    // without it, so the first planned step leaves no rows in common and is
    // taken back a click. The steps after it take the shorter step: none is
    // sent too far and taken back again, and the image is the page's, down
    // to its end (the shadow only over the first frame's rows).
    void headerShadowLongerThanTheOverlap() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 3600;
        spec.headerHeight = 48;
        spec.footerHeight = 32;
        ScrollWorld world(spec, 41);
        world.headerShade = 40;
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        const QStringList lines = log.take();
        const QStringList back = lines.filter(QStringLiteral("no rows in common — stepped back"));
        QVERIFY2(back.size() == 1, qPrintable(lines.join(QLatin1Char('\n'))));
        // The frames kept: a step taken back leaves out the frame it overshot to.
        std::vector<int> kept;
        for (const int o : world.distinctOffsets()) {
            while (!kept.empty() && kept.back() >= o) kept.pop_back();
            kept.push_back(o);
        }
        QCOMPARE(kept.back(), world.page.maxOffset());
        QImage expected = world.page.groundTruth(kept);
        ScrollWorld::shade(expected, world.page.headerPx(), world.headerShade);
        QCOMPARE(opaque(outcome.value()), opaque(expected));
    }

    // Identical rows down to the page's end: the last step stops short of the
    // command, and when it stops short by a whole number of rows the rows
    // fit the commanded travel too. Whatever the page's length, the image is
    // exact or comes with the notice; never a wrong image given as right.
    void identicalRowsToTheEnd() {
        int exact = 0, noticed = 0;
        for (int extra = 0; extra < 30; ++extra) {
            LogCapture log;
            SyntheticPageSpec spec;
            spec.contentHeight = 1400 + extra;
            spec.repeatedRows = 1000;  // from the fourth block to the page's end
            ScrollWorld world(spec, 37);
            const ScrollOutcome<QImage> outcome = runAuto(world);
            QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
            const std::vector<int> offsets = world.distinctOffsets();
            QCOMPARE(offsets.back(), world.page.maxOffset());
            if (opaque(outcome.value()) == opaque(world.page.groundTruth(offsets))) {
                ++exact;
                continue;
            }
            QVERIFY2(
                outcome.notice() == AutoScrollCapture::kNotConfident,
                qPrintable(QStringLiteral("page of %1 px: a wrong image without a notice").arg(spec.contentHeight)));
            ++noticed;
        }
        // Every length came out exact or with the notice. (Steps keep a short
        // overlap, and this page has no scrollbar to read: its last step is
        // left to the notice at every length.)
        QVERIFY2(exact + noticed == 30 && noticed >= 1,
                 qPrintable(QStringLiteral("%1 exact, %2 noticed").arg(exact).arg(noticed)));
    }

    // A blank stretch taller than the area just above the page's closing
    // line: the last step's overlap is all blank, and this page has no
    // scrollbar to read, so nothing in the step says how far it went.
    // Climbing back up click by click from the end meets the kept frames'
    // rows again and places it exactly; the page is left at its end.
    void blankStretchAboveTheEnd_data() {
        QTest::addColumn<int>("blank");
        QTest::addColumn<int>("pixelsPerClick");
        QTest::newRow("500 pt, 100 px per click") << 500 << 100;
        QTest::newRow("700 pt, 37 px per click") << 700 << 37;
    }
    void blankStretchAboveTheEnd() {
        QFETCH(int, blank);
        QFETCH(int, pixelsPerClick);
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 2400;
        spec.blankBeforeEnd = blank;
        ScrollWorld world(spec, pixelsPerClick);
        const ScrollOutcome<QImage> outcome = runAuto(world);
        QVERIFY2(outcome.ok(), qPrintable(outcome.ok() ? QString() : outcome.error().message));
        const QStringList lines = log.take();
        QVERIFY2(!lines.filter(QStringLiteral("climbing back from the page's end")).isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        const std::vector<int> offsets = world.distinctOffsets();
        QCOMPARE(offsets.back(), world.page.maxOffset());
        QCOMPARE(outcome.notice(), QString());
        QCOMPARE(opaque(outcome.value()), opaque(world.page.groundTruth(offsets)));
        QCOMPARE(world.offset, world.page.maxOffset());
    }

    // The engine's flow: grants, selection, mode choice, one request at a time.
    void managerFlow() {
        LogCapture log;
        SyntheticPageSpec spec;
        spec.contentHeight = 1400;
        ScrollWorld world(spec, 40);
        FakeSelector selector;
        selector.answer = world.selection();
        FakeManual manual;
        ScrollCaptureMode mode = ScrollCaptureMode::auto_;
        bool screen = true, accessibility = true;
        ScrollingScreenshotManager engine(
            {[&] { return mode; },
             [&](Permission p) { return p == Permission::screenRecording ? screen : accessibility; }, selector, world,
             world, world,
             [&] {
                 return QList<ScrollingScreenshotManager::ScreenInfo>{
                     {QStringLiteral("screen"), QRectF(world.screen), 1.0}};
             },
             &manual});
        engine.selectionDelayMs = 0;
        engine.activationDelayMs = 0;
        std::vector<ScrollOutcome<QImage>> outcomes;
        std::vector<std::pair<int, int>> progress;
        const auto request = [&] {
            engine.capture([&](int kept, int total) { progress.emplace_back(kept, total); },
                           [&](ScrollOutcome<QImage> outcome) { outcomes.push_back(std::move(outcome)); });
        };

        // Grants are answered before the call returns, without an overlay.
        screen = false;
        request();
        QCOMPARE(outcomes.size(), size_t(1));
        QCOMPARE(outcomes.back().error().message,
                 QStringLiteral("Grant Screen Recording permission for Quibra in your desktop's settings, then try "
                                "again."));
        screen = true;
        accessibility = false;
        request();
        QCOMPARE(outcomes.size(), size_t(2));
        QCOMPARE(outcomes.back().error().message,
                 QStringLiteral("Enable Accessibility for Quibra to auto-scroll, or switch Scroll Mode to Manual in "
                                "Preferences."));
        QVERIFY(log.take().contains(QStringLiteral("scroll snip start — mode auto, accessibility false")));
        QVERIFY(selector.hints.isEmpty());

        // Without trust, "Auto, Fallback to Manual" goes to manual capture.
        mode = ScrollCaptureMode::autoThenManual;
        request();
        QTRY_COMPARE(manual.starts.size(), size_t(1));
        QCOMPARE(manual.starts.back().rect, QRectF(world.pageRect));
        QCOMPARE(selector.hints.back(), ScrollingScreenshotManager::kHint);
        // A second request while one runs: "Cancelled." at once, the first goes on.
        request();
        QCOMPARE(outcomes.size(), size_t(3));
        QVERIFY(outcomes.back().error().isCancellation());
        QCOMPARE(selector.raised, 1);
        manual.progress(1, 2);
        manual.completion(ScrollCaptureError{QStringLiteral("Cancelled.")});
        QCOMPARE(outcomes.size(), size_t(4));
        QCOMPARE(progress.back(), std::make_pair(1, 2));

        // A cancelled selection.
        mode = ScrollCaptureMode::auto_;
        accessibility = true;
        selector.answer.reset();
        request();
        QTRY_COMPARE(outcomes.size(), size_t(5));
        QVERIFY(outcomes.back().error().isCancellation());

        // Automatic capture: the window in front before the overlay gets the
        // wheel; progress and the image arrive on the main thread.
        selector.answer = world.selection();
        request();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), size_t(6), 20000);
        QVERIFY(outcomes.back().ok());
        QCOMPARE(world.activated, 42u);
        QCOMPARE(opaque(outcomes.back().value()), opaque(world.page.groundTruth(world.distinctOffsets())));
        QCOMPARE(progress.back().first, progress.back().second);

        // A page that does not scroll hands over to manual capture, whose
        // answer is the one the caller gets.
        mode = ScrollCaptureMode::autoThenManual;
        world.offset = 0;
        world.ignoredClicks = 1 << 20;
        request();
        QTRY_COMPARE_WITH_TIMEOUT(manual.starts.size(), size_t(2), 20000);
        QCOMPARE(outcomes.size(), size_t(6));
        QImage manualImage(10, 10, QImage::Format_RGB32);
        manualImage.fill(Qt::red);
        manual.completion(manualImage);
        QCOMPARE(outcomes.size(), size_t(7));
        QCOMPARE(outcomes.back().value(), manualImage);
    }

    // Without the manual module the mode that needs it says so.
    void manualModeWithoutModule() {
        ScrollWorld world(SyntheticPageSpec{}, 40);
        FakeSelector selector;
        selector.answer = world.selection();
        ScrollingScreenshotManager engine({[] { return ScrollCaptureMode::manual; }, [](Permission) { return true; },
                                           selector, world, world, world,
                                           [&] {
                                               return QList<ScrollingScreenshotManager::ScreenInfo>{
                                                   {QStringLiteral("screen"), QRectF(world.screen), 1.0}};
                                           },
                                           nullptr});
        engine.selectionDelayMs = 0;
        std::optional<ScrollOutcome<QImage>> outcome;
        engine.capture({}, [&](ScrollOutcome<QImage> o) { outcome = std::move(o); });
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(outcome->error().message.startsWith(QStringLiteral("Manual Scroll isn't available in this session")));
    }

    void contextOfTheSelection() {
        const QList<ScrollingScreenshotManager::ScreenInfo> screens{
            {QStringLiteral("DP-1"), QRectF(0, 0, 1440, 900), 2.0},
            {QStringLiteral("HDMI-1"), QRectF(-1920, 0, 1920, 1080), 1.0}};
        // The monitor under the centre, its scale and origin; true coordinates.
        auto context =
            ScrollingScreenshotManager::makeContext(ScrollSelectionResult::of({-600, 100, 400, 300}), screens);
        QVERIFY(context);
        QCOMPARE(context->first.displayName, QStringLiteral("HDMI-1"));
        QCOMPARE(context->first.scale, 1.0);
        QCOMPARE(context->first.displayOrigin, QPointF(-1920, 0));
        QCOMPARE(context->second.captureRect, QRectF(-600, 100, 400, 300));
        QCOMPARE(context->first.toRootPixels(QPointF(-600, 100)), QPoint(-600, 100));
        // Off every screen in part: clipped to them.
        context = ScrollingScreenshotManager::makeContext(ScrollSelectionResult::of({1300, 800, 400, 300}), screens);
        QVERIFY(context);
        QCOMPARE(context->first.displayName, QStringLiteral("DP-1"));
        QCOMPARE(context->second.captureRect, QRectF(1300, 800, 140, 100));
        QCOMPARE(context->first.toRootPixels(QPointF(100, 50)), QPoint(200, 100));
        // Wholly off the screens, or no screens at all: none.
        QVERIFY(!ScrollingScreenshotManager::makeContext(ScrollSelectionResult::of({3000, 0, 50, 50}), screens));
        QVERIFY(!ScrollingScreenshotManager::makeContext(ScrollSelectionResult::of({0, 0, 50, 50}), {}));
    }

    void parkPlan_data() {
        QTest::addColumn<QRectF>("capture");
        QTest::addColumn<QPointF>("park");
        QTest::addColumn<QRectF>("strip");
        QTest::addColumn<bool>("shield");
        QTest::newRow("left") << QRectF(100, 100, 400, 300) << QPointF(68, 250) << QRectF(0, 0, 99, 900) << true;
        QTest::newRow("at the left edge: right")
            << QRectF(0, 100, 400, 300) << QPointF(432, 250) << QRectF(401, 0, 1039, 900) << true;
        QTest::newRow("full width: above")
            << QRectF(0, 200, 1440, 300) << QPointF(720, 168) << QRectF(0, 0, 1440, 199) << true;
        QTest::newRow("whole screen: below")
            << QRectF(0, 0, 1440, 900) << QPointF(720, 899) << QRectF(0, 901, 1440, 0) << false;
        QTest::newRow("strip of 8 below: no shield")
            << QRectF(0, 0, 1440, 891) << QPointF(720, 899) << QRectF(0, 892, 1440, 8) << false;
    }
    void parkPlan() {
        QFETCH(QRectF, capture);
        QFETCH(QPointF, park);
        QFETCH(QRectF, strip);
        QFETCH(bool, shield);
        const ScrollParkPlan plan = ScrollParkPlan::forCapture(capture, QRectF(0, 0, 1440, 900));
        QCOMPARE(plan.park, park);
        QCOMPARE(plan.strip, strip);
        QCOMPARE(plan.wantsShield(), shield);
        // A strip of exactly 8 points in either direction gets no shield.
        QVERIFY(!(ScrollParkPlan{{}, QRectF(0, 0, 8, 500)}.wantsShield()));
        QVERIFY(!(ScrollParkPlan{{}, QRectF(0, 0, 500, 8)}.wantsShield()));
    }

    void wheelCalibration_data() {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("travel");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("expectedClicks");
        QTest::newRow("assumed") << 0 << 0 << 120 << 2;
        QTest::newRow("37 px per click") << 2 << 74 << 700 << 19;
        QTest::newRow("a tiny distance is one click") << 3 << 300 << 5 << 1;
        QTest::newRow("nothing to scroll") << 3 << 300 << 0 << 0;
        QTest::newRow("a probe that moved nothing changes nothing") << 2 << 0 << 600 << 10;
    }
    void wheelCalibration() {
        QFETCH(int, clicks);
        QFETCH(int, travel);
        QFETCH(int, pixels);
        QFETCH(int, expectedClicks);
        WheelCalibration wheel;
        wheel.calibrate(clicks, travel);
        QCOMPARE(wheel.clicksFor(pixels), expectedClicks);
        QCOMPARE(wheel.isMeasured(), clicks > 0 && travel > 0);
    }

    void selectionGeometry() {
        using namespace ScrollSelectionGeometry;
        // 10 points is too small in either direction; 11 × 11 counts.
        QVERIFY(!resultOf({0, 0}, {10, 200}, {}));
        QVERIFY(!resultOf({0, 0}, {200, 10}, {}));
        QVERIFY(resultOf({0, 0}, {11, 11}, {}));
        // Either drag direction gives the same rectangle; a monitor left of
        // the primary one keeps its negative coordinates.
        const auto a = resultOf({300, 200}, {100, 50}, {-1280, 0});
        const auto b = resultOf({100, 50}, {300, 200}, {-1280, 0});
        QVERIFY(a && b);
        QCOMPARE(a->captureRect, QRectF(-1180, 50, 200, 150));
        QCOMPARE(b->captureRect, a->captureRect);
        QCOMPARE(a->scrollPoint, QPointF(-1080, 125));
        QCOMPARE(a->regionHeight, 150.0);
        // The label counts the pixels of the selection's own monitor.
        QCOMPARE(sizeLabel({200, 100}, 2.0), QStringLiteral("400 × 200 px"));
        QCOMPARE(sizeLabel({200.6, 100.4}, 1.0), QStringLiteral("200 × 100 px"));
        // Above the selection; below when it would come within 4 points of
        // the top; never closer than 4 points to a side.
        QCOMPARE(labelBox({60, 14}, QRectF(100, 100, 200, 100), {800, 600}), QRectF(164, 73, 72, 20));
        QCOMPARE(labelBox({60, 14}, QRectF(100, 20, 200, 100), {800, 600}).top(), 127.0);
        QCOMPARE(labelBox({60, 14}, QRectF(0, 100, 20, 100), {800, 600}).left(), 4.0);
        QCOMPARE(labelBox({60, 14}, QRectF(790, 100, 10, 100), {800, 600}).left(), 800.0 - 72 - 4);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestScrollEngine)
#include "tst_scroll_engine.moc"
