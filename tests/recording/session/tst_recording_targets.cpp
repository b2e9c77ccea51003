/*
 * Checks the calculations and choices that decide what a recording captures: pixel sizes, labels,
 * offered windows, the display of an area, the time that fits on disk and the loss of a display.
 * No capture runs, and nearly all inputs are literal values; only the free space is read from the
 * real file system. Picking an area is the one step with a callback, and a fake selector holds it
 * until the test answers. An absent result is an empty optional throughout, so many checks simply
 * ask whether there is a value.
 */
#include "recording/session/DiskSpace.h"
#include "recording/session/DisplayTopology.h"
#include "recording/session/RecordingTargets.h"
#include "recording/session/SelectionOverlayAreaPicker.h"
#include "scroll/ScrollAreaSelector.h"

#include "testing/LogCapture.h"

#include <QTest>

namespace {

// Stands in for the on-screen selection: it keeps the completion instead of calling it, so the
// test decides when a selection ends and with what result.
class FakeSelector : public ScrollAreaSelector {
public:
    void select(const QString &hint, Completion completion) override {
        this->hint = hint;
        pending = std::move(completion);
    }
    QString hint;
    Completion pending;
};

}  // namespace

class TestRecordingTargets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dimensions_data() {
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QSize>("display");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("logged");
        // The height sets the scale and the width follows, made even: 3024 × 720 / 1964 is 1108.6,
        // giving 1108. For 1080p the same sum is 1662.9, giving 1662.
        QTest::newRow("720p") << "720p" << QSize(3024, 1964) << QSize(1108, 720) << true;
        QTest::newRow("1080p") << "1080p" << QSize(3024, 1964) << QSize(1662, 1080) << true;
        // A display with fewer lines than the preset keeps its own size; nothing is scaled up.
        QTest::newRow("4K on a smaller display") << "4K" << QSize(3024, 1964) << QSize(3024, 1964) << true;
        QTest::newRow("1080p on 1080") << "1080p" << QSize(1920, 1080) << QSize(1920, 1080) << true;
        QTest::newRow("4K on 1080") << "4K" << QSize(1920, 1080) << QSize(1920, 1080) << true;
        // Text that names no preset still gives a usable size and is logged, unlike "Native".
        QTest::newRow("unknown text") << "8K" << QSize(1920, 1080) << QSize(1920, 1080) << true;
        QTest::newRow("Native") << "Native" << QSize(3024, 1964) << QSize(3024, 1964) << false;
        // Odd sizes the encoder refuses are made even, "Native" included.
        QTest::newRow("Native odd") << "Native" << QSize(1365, 767) << QSize(1364, 766) << false;
        QTest::newRow("odd display") << "1080p" << QSize(1365, 767) << QSize(1364, 766) << true;
    }
    void dimensions() {
        QFETCH(QString, resolution);
        QFETCH(QSize, display);
        QFETCH(QSize, expected);
        QFETCH(bool, logged);
        LogCapture log;
        QCOMPARE(RecordingTargets::dimensions(resolution, display), expected);
        // Only "Native" stays silent, so the log is checked in both directions. The capture has to
        // exist before the call it listens to.
        QCOMPARE(log.take().join('\n').contains("capture dimensions"), logged);
    }

    void evenPixels_data() {
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("expected");
        // Lengths drop to an even number, as 1001 does to 1000, but never below 2, so that a
        // length of 1 still gives a frame.
        QTest::newRow("1") << 1.0 << 2;
        QTest::newRow("2.4") << 2.4 << 2;
        QTest::newRow("1001") << 1001.0 << 1000;
        // Whether 1510.5 is first taken as 1510 or 1511, the even result is 1510.
        QTest::newRow("1510.5 rounds up") << 1510.5 << 1510;
        QTest::newRow("755.5 x 2") << 1511.0 << 1510;
        QTest::newRow("982") << 982.0 << 982;
    }
    void evenPixels() {
        QFETCH(double, length);
        QFETCH(int, expected);
        QCOMPARE(RecordingTargets::evenPixels(length), expected);
    }

    void areaOnAScaledDisplay() {
        // Scaling comes before evening: 755.5 × 2 is 1511, then 1510. Evening the points first
        // would give another width.
        QCOMPARE(RecordingTargets::areaPixelSize(QSizeF(755.5, 491), 2.0), QSize(1510, 982));
        const MonitorInfo display{"DP-1", QRect(0, 0, 1920, 1080), true};
        QCOMPARE(RecordingTargets::areaLabel(QRect(0, 0, 756, 491), display, 2.0), QStringLiteral("1512 × 982"));
        QVERIFY(!RecordingTargets::areaLabel(std::nullopt, display));
        QVERIFY(!RecordingTargets::areaLabel(QRect(0, 0, 10, 10), std::nullopt));
    }

    void windowFilterAndOrder() {
        // The defaults describe a window that passes every filter, so each rejected entry below
        // changes just the one property it is rejected for.
        const auto window = [](quint32 id, QString app, QSize size, QString title = "T", bool on = true,
                               qint64 pid = 1) {
            return ClientWindow{id, title, app, pid, QRect(QPoint(0, 0), size), on};
        };
        const QList<ClientWindow> all = {
            window(1, "mail", {400, 300}),
            window(2, "Finder", {400, 300}),
            window(3, "Books", {400, 300}),
            window(4, "Finder", {400, 300}),
            window(5, "Narrow", {120, 300}),
            window(6, "Low", {400, 80}),
            window(7, "Untitled", {400, 300}, " "),
            window(8, "Hidden", {400, 300}, "T", false),
            window(9, "Ours", {400, 300}, "T", true, 42),
        };
        QList<quint32> ids;
        for (const ClientWindow &w : RecordingTargets::offeredWindows(all, 42)) ids << w.id;
        // Windows 5 to 9 drop out for width, height, blank title, being off screen and belonging
        // to process 42, the one passed in as our own. The rest are sorted by application, and the
        // two Finder windows keep their incoming order.
        QCOMPARE(ids, (QList<quint32>{3, 2, 4, 1}));
    }

    void captureTargets() {
        const MonitorInfo main{"DP-1", QRect(0, 0, 1920, 1080), true};
        const MonitorInfo side{"HDMI-1", QRect(1920, 0, 1280, 1024), false};
        TargetChoices choices;
        choices.availableDisplays = {main, side};
        auto screen = RecordingTargets::makeCaptureTarget(RecordingScope::screen, main, "1080p", choices);
        QCOMPARE(screen->label, QStringLiteral("Screen · 1080p"));
        QCOMPARE(screen->displayID, QStringLiteral("DP-1"));
        QVERIFY(!RecordingTargets::makeCaptureTarget(RecordingScope::screen, std::nullopt, "1080p", choices));
        // A window or area target needs its own selection; the display passed in doesn't replace
        // it.
        QVERIFY(!RecordingTargets::makeCaptureTarget(RecordingScope::window, main, "1080p", choices));
        QVERIFY(!RecordingTargets::makeCaptureTarget(RecordingScope::area, main, "1080p", choices));

        choices.selectedWindow = ClientWindow{77, "T", QString(), std::nullopt, QRect(5, 5, 1001, 1), true};
        // The resolution preset has no effect on a window: 1001 × 1 only becomes 1000 × 2. With no
        // application name the label falls back to "Window", and no display is needed or reported.
        auto window = RecordingTargets::makeCaptureTarget(RecordingScope::window, std::nullopt, "4K", choices);
        QCOMPARE(window->size, QSize(1000, 2));
        QCOMPARE(window->label, QStringLiteral("Window · Window"));
        QVERIFY(!window->displayID);
        QCOMPARE(window->target.window, 77u);

        // The area's display: its own, else the one holding its centre, else the fallback.
        choices.selectedArea = QRect(2000, 10, 301, 200);
        // The area's centre lies near x = 2150, inside the side display's 1920 to 3199, so that
        // display wins over the main one passed in. The odd width of 301 is cut to 300 in both the
        // label and the captured rectangle.
        auto area = RecordingTargets::makeCaptureTarget(RecordingScope::area, main, "1080p", choices);
        QCOMPARE(area->displayID, QStringLiteral("HDMI-1"));
        QCOMPARE(area->label, QStringLiteral("Area · 300×200"));
        QCOMPARE(area->target.rect, QRect(2000, 10, 300, 200));
        // With no displays listed the centre matches none, which leaves the display passed in;
        // without that one either, there is no target.
        choices.availableDisplays.clear();
        QCOMPARE(RecordingTargets::makeCaptureTarget(RecordingScope::area, main, "1080p", choices)->displayID,
                 QStringLiteral("DP-1"));
        QVERIFY(!RecordingTargets::makeCaptureTarget(RecordingScope::area, std::nullopt, "1080p", choices));
    }

    // The dragged area in points becomes root pixels about its screen's
    // origin, rounded outwards.
    void areaPointsToRootPixels_data() {
        QTest::addColumn<QRectF>("points");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("1x") << QRectF(100, 50, 300, 200) << QPointF(0, 0) << 1.0 << QRect(100, 50, 300, 200);
        QTest::newRow("2x") << QRectF(100, 50, 300, 200) << QPointF(0, 0) << 2.0 << QRect(200, 100, 600, 400);
        // Only the offset from the screen's origin is scaled: (1930 - 1920) × 2 + 1920 = 1940.
        // Scaling the whole coordinate would land far outside the screen.
        QTest::newRow("2x second screen")
            << QRectF(1930, 10, 100, 100) << QPointF(1920, 0) << 2.0 << QRect(1940, 20, 200, 200);
        // The left edge 15.3 goes down to 15 and the right edge 46.05 up to 47, so the width is 32
        // and no selected pixel is lost.
        QTest::newRow("1.5x fractions outwards")
            << QRectF(10.2, 10.2, 20.5, 20.5) << QPointF(0, 0) << 1.5 << QRect(15, 15, 32, 32);
        QTest::newRow("left of the primary")
            << QRectF(-1900, 100, 400, 300) << QPointF(-1920, 0) << 1.0 << QRect(-1900, 100, 400, 300);
        QTest::newRow("bad ratio reads as 1") << QRectF(5, 5, 50, 50) << QPointF(0, 0) << 0.0 << QRect(5, 5, 50, 50);
    }
    void areaPointsToRootPixels() {
        QFETCH(QRectF, points);
        QFETCH(QPointF, origin);
        QFETCH(double, ratio);
        QFETCH(QRect, pixels);
        QCOMPARE(SelectionOverlayAreaPicker::rootPixels(points, {origin, ratio}), pixels);
    }

    void areaPickerAnswers() {
        FakeSelector selector;
        double ratio = 2.0;
        // The ratio is captured by reference, so changing the variable later affects the next pick
        // without a new picker.
        SelectionOverlayAreaPicker picker(selector, [&](const QPointF &) {
            return SelectionOverlayAreaPicker::ScreenScale{QPointF(0, 0), ratio};
        });
        std::optional<QRect> answer;
        // A cancelled pick and one never answered both leave the optional empty; the counter tells
        // them apart and shows that each pick answers once.
        int answers = 0;
        const auto pick = [&] {
            picker.pick(QStringLiteral("Drag to record"), [&](std::optional<QRect> area) {
                answer = area;
                ++answers;
            });
        };
        pick();
        QCOMPARE(selector.hint, QStringLiteral("Drag to record"));
        selector.pending(ScrollSelectionResult::of(QRectF(10, 10, 100, 60)));
        QCOMPARE(answers, 1);
        QCOMPARE(answer, std::optional<QRect>(QRect(20, 20, 200, 120)));

        pick();  // cancelled
        selector.pending(std::nullopt);
        QCOMPARE(answers, 2);
        QVERIFY(!answer);

        ratio = 1.0;  // 10 pixels high: too small to record
        pick();
        selector.pending(ScrollSelectionResult::of(QRectF(10, 10, 100, 10)));
        QCOMPARE(answers, 3);
        QVERIFY(!answer);
    }

    void diskArithmetic() {
        QCOMPARE(DiskSpace::bytesPerSecond(1280), 593'400);
        QCOMPARE(DiskSpace::bytesPerSecond(1920), 1'168'400);
        // The rate goes in steps by width: 3839 still has the rate of 1920, and 3840 starts the
        // next.
        QCOMPARE(DiskSpace::bytesPerSecond(3839), 1'168'400);
        QCOMPARE(DiskSpace::bytesPerSecond(3840), 2'174'650);
        // Part of the free space is held back: all 600,000,000 bytes at 1,168,400 a second would
        // last 513 seconds, not 64. With 500,000,000 free, nothing is left and the answer is 0,
        // not a negative number.
        QCOMPARE(DiskSpace::secondsThatFit(600'000'000, 1920), 64);
        QCOMPARE(DiskSpace::secondsThatFit(590'000'000, 1920), 56);
        QCOMPARE(DiskSpace::secondsThatFit(500'000'000, 1920), 0);
        QVERIFY(DiskSpace::availableBytes(QDir::tempPath()).value_or(0) > 0);
        // A folder that doesn't exist gives no value, which differs from a disk with zero bytes
        // free.
        QVERIFY(!DiskSpace::availableBytes(QStringLiteral("/no/such/folder")));
    }

    void lostDisplays() {
        // A take without a display, such as a window's, has none to lose; a named display counts
        // as lost when the list is empty.
        QVERIFY(!DisplayTopology::recordingDisplayWasLost(std::nullopt, {}));
        QVERIFY(DisplayTopology::recordingDisplayWasLost(QStringLiteral("DP-1"), {}));
        QVERIFY(!DisplayTopology::recordingDisplayWasLost(QStringLiteral("DP-1"), {"DP-1", "HDMI-1"}));
        QVERIFY(DisplayTopology::recordingDisplayWasLost(QStringLiteral("DP-2"), {"DP-1"}));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingTargets)
#include "tst_recording_targets.moc"
