// Placement of the overlays, without windows.
#include "recording/overlays/ClickAnimation.h"
#include "recording/overlays/OverlayGeometry.h"
#include "recording/overlays/SessionRecordingOverlays.h"

#include <QTest>

#include <limits>

using namespace OverlayGeometry;

// Checks the pure placement and animation functions with plain rectangles and times. Qt Test calls
// each slot ending in _data first, then runs the slot of the same name once per row, so column
// names and types must match the QFETCH lines. Expected values are mostly written as sums, to show
// which margins and sizes they come from.
class TestOverlayGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bubbleDiameter_data() {
        // A QVariant column, because the stored setting may be a number, text or missing.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("expected");
        const QRect screen(0, 0, 1920, 1050);
        // Too small a value falls back to the default 180; it is not raised to the minimum. The
        // next row pins 120 as accepted.
        QTest::newRow("119 is too small") << QVariant(119) << screen << 180;
        QTest::newRow("120") << QVariant(120) << screen << 120;
        QTest::newRow("300") << QVariant(300) << screen << 300;
        QTest::newRow("missing") << QVariant() << screen << 180;
        QTest::newRow("as text from the file") << QVariant(QStringLiteral("250")) << screen << 250;
        QTest::newRow("not a number") << QVariant(QStringLiteral("big")) << screen << 180;
        // NaN and infinity have no usable size, so both give the default instead of reaching the
        // clamp.
        QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN()) << screen << 180;
        QTest::newRow("inf") << QVariant(std::numeric_limits<double>::infinity()) << screen << 180;
        // An oversized finite value is treated differently from an undersized one: it is cut to
        // the shorter side, here min(1920, 1050) = 1050.
        QTest::newRow("huge is clamped to the smaller side") << QVariant(100000) << screen << 1050;
        QTest::newRow("huge on a portrait screen") << QVariant(5000.0) << QRect(0, 0, 800, 1280) << 800;
        // An empty rectangle means no screen is known; clamping to it would leave no bubble at
        // all, so 300 passes through.
        QTest::newRow("no screen keeps the value") << QVariant(300) << QRect() << 300;
    }
    void bubbleDiameter() {
        QFETCH(QVariant, stored);
        QFETCH(QRect, available);
        QFETCH(int, expected);
        // Qualified because inside the class the slot of the same name hides the namespace's
        // function.
        QCOMPARE(OverlayGeometry::bubbleDiameter(stored, available), expected);
    }

    void bubblePlace() {
        // 28 in from the bottom-left of the available area (a panel on top).
        const QRect available(0, 32, 1920, 1048);
        // The area's own offset counts: its bottom is 32 + 1048 = 1080, and taking off the margin
        // of 28 and the bubble's 180 gives y = 872.
        QCOMPARE(bubbleOrigin(available, 180), QPoint(28, 32 + 1048 - 28 - 180));
        // The second monitor starts at x = 1920, so the margin is added to that: 1920 + 28 = 1948.
        QCOMPARE(bubbleOrigin(QRect(1920, 0, 1280, 1024), 120), QPoint(1948, 1024 - 28 - 120));
    }

    void clamping_data() {
        QTest::addColumn<QPoint>("requested");
        QTest::addColumn<QPoint>("expected");
        // A 180 bubble in 0,32 1920×1048.
        QTest::newRow("inside stays") << QPoint(500, 400) << QPoint(500, 400);
        // The origin's largest x is 1920 - 180 = 1740, which puts the bubble's right side flush
        // with the area.
        QTest::newRow("past the right edge") << QPoint(1800, 400) << QPoint(1740, 400);
        // The largest y is 32 + 1048 - 180 = 900.
        QTest::newRow("below the bottom") << QPoint(500, 1000) << QPoint(500, 900);
        QTest::newRow("left of the area") << QPoint(-50, 400) << QPoint(0, 400);
        QTest::newRow("under the top panel") << QPoint(500, 0) << QPoint(500, 32);
        // Both axes are clamped independently: x to its maximum, y to its minimum.
        QTest::newRow("off the corner") << QPoint(5000, -5000) << QPoint(1740, 32);
    }
    void clamping() {
        QFETCH(QPoint, requested);
        QFETCH(QPoint, expected);
        QCOMPARE(clampOrigin(requested, QSize(180, 180), QRect(0, 32, 1920, 1048)), expected);
    }

    void barPlace_data() {
        QTest::addColumn<QList<QRect>>("areas");
        // The column's type has to equal the streamed type exactly, so the rows wrap each
        // rectangle in std::optional; an empty one means no region is recorded.
        QTest::addColumn<std::optional<QRect>>("recorded");
        QTest::addColumn<QPoint>("origin");
        QTest::addColumn<bool>("inside");
        const QRect primary(0, 0, 1440, 900);
        const QRect second(1440, 0, 1920, 1080);
        // The design's example: a 1440 × 900 visible frame at 0, 25 (y up,
        // a 25-point dock below) puts a 210-point bar at 1206, 97. With y
        // down and the dock at the bottom, the area is 0, 0, 1440 × 900 and
        // the bar's bottom edge lies 72 above the area's bottom.
        QTest::newRow("window take: default place")
            << QList<QRect>{primary} << std::optional<QRect>() << QPoint(1206, 900 - 72 - 54) << false;
        // The region covers the whole area, so no spot is free of it. The bar keeps the default
        // place, 1440 - 24 - 210 = 1206 and 900 - 72 - 54 = 774, and is reported as inside.
        QTest::newRow("screen take of the only monitor: recorded")
            << QList<QRect>{primary} << std::optional<QRect>(QRect(0, 0, 1440, 925)) << QPoint(1206, 774) << true;
        // The other monitor is free, so the bar takes the same corner there: 3126, 954.
        QTest::newRow("screen take of the primary: goes to the other monitor")
            << QList<QRect>{primary, second} << std::optional<QRect>(QRect(0, 0, 1440, 925))
            << QPoint(1440 + 1920 - 24 - 210, 1080 - 72 - 54) << false;
        QTest::newRow("screen take of the other monitor: stays home")
            << QList<QRect>{primary, second} << std::optional<QRect>(second) << QPoint(1206, 774) << false;
        // The region ends at x = 500 and y = 400, well short of the bar at 1206, 774, so nothing
        // has to move.
        QTest::newRow("area away from the corner: stays home")
            << QList<QRect>{primary} << std::optional<QRect>(QRect(100, 100, 400, 300)) << QPoint(1206, 774) << false;
        // The region's top is at 600; a gap of 12 and the bar's height of 54 give y = 534, while x
        // stays.
        QTest::newRow("area over the corner: moves above it")
            << QList<QRect>{primary} << std::optional<QRect>(QRect(900, 600, 540, 300)) << QPoint(1206, 600 - 12 - 54)
            << false;
        // Above would mean y = 0 - 12 - 54 = -66, off the screen, so the left side is tried next:
        // x = 778.
        QTest::newRow("area the full height: moves left of it")
            << QList<QRect>{primary} << std::optional<QRect>(QRect(1000, 0, 440, 900)) << QPoint(1000 - 12 - 210, 774)
            << false;
        // Neither way out fits: above gives y = -66, left gives x = 10 - 12 - 210 = -212. The bar
        // returns to its default place and is flagged as recorded.
        QTest::newRow("area over all but a sliver: recorded")
            << QList<QRect>{primary} << std::optional<QRect>(QRect(10, 0, 1430, 900)) << QPoint(1206, 774) << true;
    }
    void barPlace() {
        QFETCH(QList<QRect>, areas);
        QFETCH(std::optional<QRect>, recorded);
        QFETCH(QPoint, origin);
        QFETCH(bool, inside);
        const BarPlacement place = placeBar(areas, QSize(210, 54), recorded);
        QCOMPARE(place.origin, origin);
        QCOMPARE(place.insideRecordedRegion, inside);
    }

    void recordedRegion() {
        const MonitorInfo monitor{QStringLiteral("DP-1"), QRect(1920, 0, 2560, 1440), false};
        using S = SessionRecordingOverlays;
        // Qt keeps each screen's top-left in root pixels and scales within.
        const QList<ScreenScale> one{{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 2560, 1440), 1.0}};
        // Same root pixels as the list before, but at scale 2: each size is halved while the
        // second screen's left edge stays at 1920.
        const QList<ScreenScale> two{{QRect(0, 0, 960, 540), 2.0}, {QRect(1920, 0, 1280, 720), 2.0}};
        // For a screen take the monitor decides; the area rectangle passed along is ignored.
        QCOMPARE(S::recordedRegion(RecordingScope::screen, monitor, QRect(1, 2, 3, 4), one), monitor.geometry);
        QCOMPARE(S::recordedRegion(RecordingScope::screen, monitor, std::nullopt, two), QRect(1920, 0, 1280, 720));
        QCOMPARE(S::recordedRegion(RecordingScope::area, monitor, QRect(10, 20, 300, 200), one),
                 QRect(10, 20, 300, 200));
        // Only the offset within the screen is scaled: x = 1920 + (2020 - 1920) / 2 = 1970, y =
        // 120 / 2 = 60. The size is halved too.
        QCOMPARE(S::recordedRegion(RecordingScope::area, monitor, QRect(2020, 120, 300, 200), two),
                 QRect(1970, 60, 150, 100));
        QCOMPARE(S::recordedRegion(RecordingScope::area, monitor, std::nullopt, one), std::nullopt);
        // A window take has no fixed region, even when an area is supplied.
        QCOMPARE(S::recordedRegion(RecordingScope::window, monitor, QRect(10, 20, 300, 200), one), std::nullopt);
        // What cards keep clear of: for a window take, the window itself.
        const QRect window(400, 300, 800, 600);
        // The window lies on the first screen, so everything is halved from 0, 0; the area
        // argument plays no part.
        QCOMPARE(S::regionToKeepClear(RecordingScope::window, monitor, QRect(10, 20, 300, 200), window, two),
                 QRect(200, 150, 400, 300));
        QCOMPARE(S::regionToKeepClear(RecordingScope::window, monitor, std::nullopt, std::nullopt, one), std::nullopt);
        QCOMPARE(S::regionToKeepClear(RecordingScope::screen, monitor, std::nullopt, window, one), monitor.geometry);
    }

    // Clicks on either monitor at scale 2 land where Qt shows that spot.
    void rootPixelsOnScaledScreens_data() {
        QTest::addColumn<QPoint>("root");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("primary") << QPoint(300, 500) << QPoint(150, 250);
        // 3000 is 1080 root pixels into the second screen, so x = 1920 + 1080 / 2 = 2460.
        QTest::newRow("second") << QPoint(3000, 500) << QPoint(2460, 250);
        QTest::newRow("second's top-left") << QPoint(1920, 0) << QPoint(1920, 0);
        // The offset is measured from the screen's left edge, also for negative positions: -1000 +
        // 1920 = 920, halved to 460.
        QTest::newRow("left of the primary") << QPoint(-1000, 100) << QPoint(-1920 + 460, 50);
        // The screen ends at root y = 1080. The nearest screen's scale is used and the point is
        // not clamped, so y becomes 600, beyond the screen's 540.
        QTest::newRow("below every screen: the nearest") << QPoint(3000, 1200) << QPoint(2460, 600);
    }
    void rootPixelsOnScaledScreens() {
        QFETCH(QPoint, root);
        QFETCH(QPoint, expected);
        const QList<ScreenScale> screens{
            {QRect(0, 0, 960, 540), 2.0}, {QRect(1920, 0, 960, 540), 2.0}, {QRect(-1920, 0, 960, 540), 2.0}};
        QCOMPARE(fromRootPixels(root, screens), expected);
        // With no screens to look up, the point comes back unscaled.
        QCOMPARE(fromRootPixels(root, QList<ScreenScale>{}), root);
    }

    void countdownFrame_data() {
        QTest::addColumn<std::optional<QRect>>("primary");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        // The lists below hold b first, so the primary row can pass only if the primary outranks
        // list order.
        const QRect a(1920, 0, 2560, 1440), b(0, 0, 1920, 1080);
        QTest::newRow("primary") << std::optional<QRect>(a) << QList<QRect>{b, a} << a;
        QTest::newRow("first screen") << std::optional<QRect>() << QList<QRect>{b, a} << b;
        QTest::newRow("no screen") << std::optional<QRect>() << QList<QRect>{} << QRect(0, 0, 1440, 900);
    }
    void countdownFrame() {
        QFETCH(std::optional<QRect>, primary);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(OverlayGeometry::countdownFrame(primary, screens), expected);
    }

    void clickWindow() {
        // The side is 188, so the corner lies 94 left of and above the click: 500 - 94 = 406, 300
        // - 94 = 206.
        QCOMPARE(clickWindowRect(QPoint(500, 300)), QRect(406, 206, 188, 188));
        // Near an edge the window is partly off screen, still centred.
        QCOMPARE(clickWindowRect(QPoint(3, 5)), QRect(-91, -89, 188, 188));
    }

    // The sizes the animations go through, in points across.
    void animationSizes() {
        using namespace ClickAnimation;
        // Measures a shape laid out in the 188-wide click window.
        auto across = [](const Shape &shape) { return shape.bounds(188).width(); };
        const auto rippleStart = shapesAt(ClickAnimationType::doubleRipple, 0);
        QCOMPARE(rippleStart.size(), 2);
        QCOMPARE(across(rippleStart[0]), 12.0);
        QCOMPARE(rippleStart[0].opacity, 1.0);
        const auto rippleEnd = shapesAt(ClickAnimationType::doubleRipple, 0.6);
        QCOMPARE(across(rippleEnd[0]), 120.0);
        QCOMPARE(across(rippleEnd[1]), 144.0);
        QCOMPARE(rippleEnd[0].opacity, 0.0);
        // The second ring waits 0.15 s.
        QCOMPARE(across(shapesAt(ClickAnimationType::doubleRipple, 0.15)[1]), 12.0);
        QVERIFY(across(shapesAt(ClickAnimationType::doubleRipple, 0.3)[1]) > 12.0);
        // The widest shape checked here: 180 in a window of 188 leaves 4 on each side.
        QCOMPARE(across(shapesAt(ClickAnimationType::sonarPulse, 0.5)[0]), 180.0);
        const auto halo = shapesAt(ClickAnimationType::yellowHalo, 0);
        QCOMPARE(across(halo[0]), 60.0);
        QCOMPARE(halo[0].opacity, 1.0);
        QCOMPARE(shapesAt(ClickAnimationType::yellowHalo, 0.19)[0].opacity, 1.0);
        // Compared with a tolerance, since the halo only has to come close to 120 at its end.
        QVERIFY(qAbs(across(shapesAt(ClickAnimationType::yellowHalo, 0.5)[0]) - 120.0) < 3.0);
        QVERIFY(shapesAt(ClickAnimationType::none, 0.1).isEmpty());
        // These must agree with the end times sampled above, such as 0.6 s for the ripple; a
        // shorter duration would cut the animation off.
        QCOMPARE(durationMs(ClickAnimationType::doubleRipple), 600);
        QCOMPARE(durationMs(ClickAnimationType::sonarPulse), 500);
        QCOMPARE(durationMs(ClickAnimationType::yellowHalo), 500);
        QCOMPARE(durationMs(ClickAnimationType::none), 0);
        // Ease-out: fast first, monotonic, pinned ends.
        QCOMPARE(easeOut(0), 0.0);
        QCOMPARE(easeOut(1), 1.0);
        // Being above 0.25 at a quarter of the time is what makes the start faster than linear.
        QVERIFY(easeOut(0.25) > 0.25 && easeOut(0.5) > easeOut(0.25) && easeOut(0.75) < 1.0);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestOverlayGeometry)
#include "tst_overlay_geometry.moc"
