/*
 * Checks the recorder panel's widgets and label texts with no recorder or engine behind them. The
 * controls that edit a value get a getter and a setter lambda over a local variable: a simulated
 * click goes through the setter, and the test then reads both the local and the control's own
 * state. Painting is checked by rendering a widget into a QImage and comparing single pixels with
 * the expected colours. The meter's bars and the panel's texts are compared with tables built in
 * the _data slots. The slots share no state, so each can run alone.
 */
#include "ui/SymbolIcon.h"
#include "core/Brand.h"
#include "recording/panel/MicMeter.h"
#include "recording/panel/MiniSegmented.h"
#include "recording/panel/NativeQualityRow.h"
#include "recording/panel/PanelRow.h"
#include "recording/panel/RecorderPanelTexts.h"
#include "recording/panel/RecorderUI.h"
#include "recording/panel/ScopeSelector.h"
#include "recording/panel/TogglePill.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using Bar = MicMeter::Bar;
using Tint = MicMeter::Tint;
Q_DECLARE_METATYPE(std::vector<MicMeter::Bar>)

// The panel's small controls, each on its own: what they draw and what a
// click writes through their binding.
class TestRecorderPanelControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs meterBars once for each row here. The column names and types must match its
    // QFETCH lines exactly, or the fetch fails at run time.
    void meterBars_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lit");  // one letter per bar: g, o, r lit; . unlit

        QTest::newRow("silent") << 0.0f << true << 5 << ".....";
        QTest::newRow("just below the first") << 0.079f << true << 5 << ".....";
        // The thresholds are worked out in single precision, where 0.2 - 0.12
        // lies a hair above 0.08: each bar lights just past its level.
        QTest::newRow("first past 0.08") << 0.0801f << true << 5 << "g....";
        // The thresholds climb in steps of 0.2, from 0.08 to 0.88, so each of these rows sits
        // 0.0001 above one of them and lights exactly one bar more than the row before.
        QTest::newRow("second past 0.28") << 0.2801f << true << 5 << "gg...";
        QTest::newRow("third past 0.48") << 0.4801f << true << 5 << "ggo..";
        QTest::newRow("fourth past 0.68") << 0.6801f << true << 5 << "ggoo.";
        QTest::newRow("just below the last") << 0.87f << true << 5 << "ggoo.";
        QTest::newRow("last past 0.88") << 0.8801f << true << 5 << "ggoor";
        QTest::newRow("full") << 1.0f << true << 5 << "ggoor";
        // Inactive wins over the level: the five bars are still returned, but none is lit.
        QTest::newRow("inactive at full") << 1.0f << false << 5 << ".....";
        QTest::newRow("no bars") << 1.0f << true << 0 << "";
        // A negative count has to give an empty list, just as zero does; turned into an unsigned
        // size it would ask for a huge number of bars.
        QTest::newRow("negative count draws nothing") << 1.0f << true << -3 << "";
        // The last bar is the red one whatever the count, so a single bar skips green and orange.
        QTest::newRow("one bar is red") << 0.9f << true << 1 << "r";
    }
    void meterBars() {
        QFETCH(float, level);
        QFETCH(bool, active);
        QFETCH(int, count);
        QFETCH(QString, lit);
        const std::vector<Bar> bars = MicMeter::bars(level, active, count);
        QString shown;
        for (const Bar &bar : bars) {
            // A lit bar whose tint is neither green nor orange is written as r, so a lit bar
            // wrongly tinted unlit would pass for red here. The comparison below catches that
            // case.
            shown += !bar.lit ? '.' : bar.tint == Tint::green ? 'g' : bar.tint == Tint::orange ? 'o' : 'r';
            QCOMPARE(bar.lit, bar.tint != Tint::unlit);
        }
        // With one letter for each bar, this also checks how many bars came back, not only their
        // colours.
        QCOMPARE(shown, lit);
        // Heights grow from left to right as 5, 7, 9, 11 and 13, and unlit bars keep theirs. With
        // an empty list the loop checks nothing.
        for (size_t i = 0; i < bars.size(); ++i) QCOMPARE(bars[i].height, int(2 * i + 5));
    }

    void meterColoursAndPicture() {
        const QPalette palette;
        QCOMPARE(MicMeter::colour(Tint::green, palette), QColor::fromRgbF(0.10f, 0.65f, 0.45f));
        QCOMPARE(MicMeter::colour(Tint::orange, palette), QColor::fromRgbF(0.92f, 0.42f, 0.10f));
        QCOMPARE(MicMeter::colour(Tint::red, palette), QColor::fromRgbF(1.0f, 0.22f, 0.22f));
        // QColor keeps its channels as 16-bit integers, so an alpha of 0.14 comes back slightly
        // off and needs a tolerance.
        QVERIFY(std::abs(MicMeter::colour(Tint::unlit, palette).alphaF() - 0.14f) < 0.002f);

        // Drawn: five bars of 3 points with 2 between, centred, bottom-aligned.
        MicMeter meter(5);
        meter.setActive(true);
        meter.setLevel(1.0f);  // not shown yet: no easing
        QCOMPARE(meter.shownLevel(), 1.0f);
        QImage image(meter.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        meter.render(&image);
        // Five bars and four gaps span 5 * 3 + 4 * 2 = 23 points, and the last bar starts 20 to
        // the right of the first. Columns 3 and 23 therefore hit the same place in the first and
        // the last bar.
        QCOMPARE(image.pixel(3, 12), RecorderUI::green().rgb());  // first bar, bottom
        // render() also paints the widget's background over the white fill, so the corner pixel
        // serves as the reference instead of white.
        QCOMPARE(image.pixel(3, 7), image.pixel(0, 0));           // above its 5 points: background
        QCOMPARE(image.pixel(23, 2), RecorderUI::red().rgb());    // last bar, 13 high

        // A negative count must also survive construction and painting. The column that held the
        // first bar above now matches the corner.
        MicMeter none(-1);
        image.fill(Qt::white);
        none.render(&image);
        QCOMPARE(image.pixel(3, 12), image.pixel(0, 0));
    }

    void miniSegmentedWritesTheClickedValue() {
        int value = 45;  // no option carries it
        int writes = 0;
        // Both lambdas capture locals by reference, so value and writes are declared before the
        // picker and outlive it.
        MiniSegmented<int> picker({{"30 fps", 30}, {"60 fps", 60}},
                                  {[&] { return value; },
                                   [&](const int &v) {
                                       value = v;
                                       ++writes;
                                   }},
                                  Brand::accent());
        // The picker is neither shown nor placed in a layout, so it is given its size by hand
        // before its segment rectangles are used.
        picker.resize(picker.sizeHint());
        // 45 matches neither 30 nor 60, which gives -1 rather than a fall back to the first
        // option.
        QCOMPARE(picker.selectedIndex(), -1);
        QSignalSpy chosen(&picker, &MiniSegmentedBase::chosen);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center());
        QCOMPARE(value, 60);
        QCOMPARE(picker.selectedIndex(), 1);
        QCOMPARE(chosen.size(), 1);
        // A press that leaves its segment before the release writes nothing.
        QTest::mousePress(&picker, Qt::LeftButton, {}, picker.segmentRect(0).center());
        QTest::mouseRelease(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center());
        QCOMPARE(value, 60);
        // The count is what proves the point: the release is over 60, which is already the value,
        // so a wrong second write would leave value unchanged.
        QCOMPARE(writes, 1);

        // Selected segment drawn in the brand colour, the other on the track.
        QImage image(picker.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        picker.render(&image);
        // Three points in from the left edge at mid height lies in the segment's fill, beside its
        // text, so the pixel shows the plain colour.
        const QPoint inSelected(picker.segmentRect(1).left() + 3, picker.segmentRect(1).center().y());
        QCOMPARE(image.pixel(inSelected), Brand::accent().rgb());
    }

    void scopeSelectorWritesEveryClick() {
        RecordingScope scope = RecordingScope::screen;
        QList<RecordingScope> writes;
        ScopeSelector selector({[&] { return scope; },
                                [&](const RecordingScope &s) {
                                    scope = s;
                                    writes << s;
                                }},
                               Brand::accent());
        selector.resize(312, selector.sizeHint().height());
        QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.segmentRect(RecordingScope::area).center());
        QCOMPARE(scope, RecordingScope::area);
        // Re-selecting the current scope writes the same value again.
        QTest::mouseClick(&selector, Qt::LeftButton, {}, selector.segmentRect(RecordingScope::area).center());
        // The list of writes is compared because scope alone would read area after one write or
        // two.
        QCOMPARE(writes, (QList<RecordingScope>{RecordingScope::area, RecordingScope::area}));
        // The segment's whole rectangle takes the click, not only its text.
        QTest::mouseClick(&selector, Qt::LeftButton, {},
                          selector.segmentRect(RecordingScope::window).topLeft() + QPoint(2, 2));
        // The click lands two points inside the segment's top left corner.
        QCOMPARE(scope, RecordingScope::window);
        QCOMPARE(ScopeSelector::symbol(RecordingScope::screen), QStringLiteral("display"));
        QCOMPARE(ScopeSelector::symbol(RecordingScope::window), QStringLiteral("macwindow"));
        QCOMPARE(ScopeSelector::symbol(RecordingScope::area), QStringLiteral("crop"));
    }

    // The pill's label follows what the getter returns, and a click writes the opposite: off to
    // on, then on to off.
    void togglePillInvertsItsBinding() {
        bool on = false;
        TogglePill pill({[&] { return on; }, [&](const bool &v) { on = v; }}, "On", "Off", RecorderUI::green());
        QCOMPARE(pill.size(), QSize(34, 20));
        QCOMPARE(pill.currentLabel(), QStringLiteral("Off"));
        // With no position given, mouseClick hits the centre of the widget.
        QTest::mouseClick(&pill, Qt::LeftButton);
        QVERIFY(on);
        QCOMPARE(pill.currentLabel(), QStringLiteral("On"));
        QImage image(pill.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        pill.render(&image);
        QCOMPARE(image.pixel(17, 3), RecorderUI::green().rgb());
        QTest::mouseClick(&pill, Qt::LeftButton);
        QVERIFY(!on);
    }

    void nativeQualityRowDetailSitsAtTheRightEnd() {
        NativeQualityRow row;
        row.resize(312, row.sizeHint().height());
        QVERIFY(row.height() >= 26);
        // Without a detail text there is no rectangle to place, so it is null rather than an empty
        // strip at the right edge.
        QVERIFY(row.detailRect().isNull());
        row.setDetail(QStringLiteral("1512 × 982"));
        // QRect::right() is the last column inside the rectangle, one less than its edge. At a
        // width of 312 the detail must end at 302, so right() is 301.
        QCOMPARE(row.detailRect().right() + 1, row.width() - 10);
        QVERIFY(row.detailRect().left() > 150);
    }

    void panelRowPlacesItsContentLast() {
        // Created with new and not deleted here: the row takes the label in as a child widget, and
        // a parent deletes its children.
        auto *content = new QLabel("x");
        PanelRow row("mic.fill", RecorderUI::purple(), "Mic", content);
        row.resize(312, 26);
        // Showing the row makes its layout run; before that the content's geometry is not settled.
        row.show();
        QVERIFY(row.minimumHeight() >= 26);
        QCOMPARE(row.label(), QStringLiteral("Mic"));
        // The last column of the row is 311, so accepting 310 leaves one point of slack.
        QVERIFY(content->geometry().right() >= row.width() - 2);
    }

    // Every symbol the panel and the bar draw is there and renders.
    void symbolsRender() {
        const QStringList symbols{"bolt.fill",
                                  "gearshape.fill",
                                  "xmark",
                                  "display",
                                  "macwindow",
                                  "crop",
                                  "mic.fill",
                                  "video.fill",
                                  "speaker.wave.2.fill",
                                  "timer",
                                  "cursorarrow",
                                  "arrow.triangle.2.circlepath",
                                  "record.circle.fill",
                                  "camera.viewfinder",
                                  "lightbulb",
                                  "sparkles",
                                  "pause.fill",
                                  "play.fill",
                                  "stop.fill",
                                  "eye",
                                  "eye.slash"};
        for (const QString &symbol : symbols) {
            const QImage image = SymbolIcon::pixmap(symbol, 12, Qt::black, 1).toImage();
            QVERIFY2(!image.isNull(), qPrintable(symbol));
            // A pixmap can be valid and still fully transparent, so at least one pixel must be
            // more than half opaque. Both loops stop at the first one found.
            bool inked = false;
            for (int y = 0; y < image.height() && !inked; ++y) {
                for (int x = 0; x < image.width() && !inked; ++x) inked = qAlpha(image.pixel(x, y)) > 128;
            }
            QVERIFY2(inked, qPrintable(symbol));
        }
    }

    // The text functions are called while the table is built, so panelTexts only compares two
    // finished strings.
    void panelTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("display") << RecorderPanelTexts::displayItem({"HDMI-1", QRect(0, 0, 1920, 1080), true})
                                 << "Display HDMI-1 · 1920x1080";
        // One zero side is enough to drop the size, along with its separator.
        QTest::newRow("display of 0 pixels")
            << RecorderPanelTexts::displayItem({"DP-2", QRect(0, 0, 0, 1080), false}) << "Display DP-2";
        ClientWindow titled{7, "Budget", "Firefox", 10, QRect(0, 0, 800, 600), true};
        ClientWindow untitled = titled;
        untitled.title.clear();
        ClientWindow ownerless = titled;
        ownerless.appName.clear();
        QTest::newRow("window") << RecorderPanelTexts::windowItem(titled) << "Firefox — Budget";
        QTest::newRow("window without a title") << RecorderPanelTexts::windowItem(untitled) << "Firefox";
        // A missing owner is replaced by the word App, while a missing title just leaves the dash
        // out.
        QTest::newRow("window without an owner") << RecorderPanelTexts::windowItem(ownerless) << "App — Budget";
        QTest::newRow("microphone") << RecorderPanelTexts::microphoneItem({"alsa_input.usb", "USB Microphone"})
                                    << "USB Microphone";
        // An empty description falls back to the source's name, so the menu entry is not blank.
        QTest::newRow("microphone without a description")
            << RecorderPanelTexts::microphoneItem({"alsa_input.usb", ""}) << "alsa_input.usb";
        QTest::newRow("tip") << RecorderPanelTexts::shortcutTip("Ctrl+Super+X")
                             << "Press Ctrl+Super+X any time to grab a still";
        // An empty shortcut gives an empty text, not a sentence with a gap in it.
        QTest::newRow("no tip without a shortcut") << RecorderPanelTexts::shortcutTip("") << "";
    }
    void panelTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // The flag picks between choosing an area first and starting at once. The same shortcut is
    // passed both times, but only the start label shows it as a badge.
    void startLabels() {
        const auto area = RecorderPanelTexts::startLabel(true, "Ctrl+Super+R");
        QCOMPARE(area.symbol, QStringLiteral("crop"));
        QCOMPARE(area.text, QStringLiteral("Select Area to Record"));
        QVERIFY(area.badge.isEmpty());
        const auto start = RecorderPanelTexts::startLabel(false, "Ctrl+Super+R");
        QCOMPARE(start.symbol, QStringLiteral("record.circle.fill"));
        QCOMPARE(start.text, QStringLiteral("Start Recording"));
        QCOMPARE(start.badge, QStringLiteral("Ctrl+Super+R"));
    }
};

#include "testing/TestMain.h"
// The class uses Q_OBJECT inside a .cpp file, so the generated .moc has to be included here, after
// the class definition, for its meta-object code to be compiled.
QUIBRA_TEST_MAIN(TestRecorderPanelControls)
#include "tst_recorder_panel_controls.moc"
