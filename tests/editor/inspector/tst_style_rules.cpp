// What the style bar and the inspector show for each state, and how their
// numbers read, without a window.

#include "editor/inspector/StyleRules.h"
#include "testing/AnnotationMetaType.h"
#include "editor/window/EditorUI.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace StyleRules;
using Bar = BarSection;
using Panel = PanelSection;

// Test data columns are stored by meta type, so the list and optional types used as columns are
// declared here, at global scope, before addColumn() and QFETCH name them.
Q_DECLARE_METATYPE(QList<StyleRules::BarSection>)
Q_DECLARE_METATYPE(QList<StyleRules::PanelSection>)
Q_DECLARE_METATYPE(std::optional<AnnotationKind>)

class TestStyleRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The bar's groups for every tool with nothing selected, and for every
    // kind selected with the select tool.
    void barSections_data() {
        // Each row streams its values in the order of these columns, and their types must match
        // exactly, or Qt Test fails.
        QTest::addColumn<EditorTool>("tool");
        QTest::addColumn<std::optional<AnnotationKind>>("selected");
        QTest::addColumn<QList<Bar>>("sections");
        using K = AnnotationKind;
        // A typed empty optional is needed, since std::nullopt would stream its own type and not
        // match the column.
        const auto none = std::optional<AnnotationKind>();
        QTest::newRow("select") << EditorTool::select << none << QList<Bar>{};
        QTest::newRow("hand") << EditorTool::hand << none << QList<Bar>{Bar::handHint};
        QTest::newRow("eyedropper") << EditorTool::eyedropper << none << QList<Bar>{Bar::eyedropper};
        QTest::newRow("crop") << EditorTool::crop << none << QList<Bar>{Bar::crop};
        const QList<Bar> stroke{Bar::color, Bar::divider, Bar::stroke};
        for (EditorTool t : {EditorTool::arrow, EditorTool::line, EditorTool::pen, EditorTool::highlighter}) {
            QTest::newRow(qPrintable(EditorTools::id(t))) << t << none << stroke;
        }
        QTest::newRow("rectangle tool") << EditorTool::rectangle << none
                                        << QList<Bar>{Bar::color, Bar::divider, Bar::stroke, Bar::fill, Bar::corner};
        QTest::newRow("ellipse tool") << EditorTool::ellipse << none
                                      << QList<Bar>{Bar::color, Bar::divider, Bar::stroke, Bar::fill};
        QTest::newRow("text tool") << EditorTool::text << none << QList<Bar>{Bar::color, Bar::divider, Bar::text};
        QTest::newRow("counter tool") << EditorTool::counter << none << QList<Bar>{Bar::color, Bar::divider, Bar::text};
        QTest::newRow("spotlight tool") << EditorTool::spotlight << none << QList<Bar>{Bar::corner, Bar::spotlight};
        QTest::newRow("blur tool") << EditorTool::blur << none << QList<Bar>{Bar::redaction};
        QTest::newRow("pixelate tool") << EditorTool::pixelate << none << QList<Bar>{Bar::redaction};
        // A selection adds its actions, and its kind wins over the tool's.
        QTest::newRow("selected line") << EditorTool::select << std::optional(K::line)
                                       << QList<Bar>{Bar::color, Bar::divider, Bar::stroke, Bar::selectionActions};
        QTest::newRow("selected spotlight") << EditorTool::select << std::optional(K::spotlight)
                                            << QList<Bar>{Bar::corner, Bar::spotlight, Bar::selectionActions};
        QTest::newRow("selected blur") << EditorTool::select << std::optional(K::blur)
                                       << QList<Bar>{Bar::redaction, Bar::selectionActions};
        QTest::newRow("selected counter") << EditorTool::select << std::optional(K::counter)
                                          << QList<Bar>{Bar::color, Bar::divider, Bar::text, Bar::selectionActions};
        // The text tool is still active while its new text is selected: the groups are those of
        // the text tool above plus selectionActions, so that group depends on the selection and
        // not on the select tool.
        QTest::newRow("text just drawn") << EditorTool::text << std::optional(K::text)
                                         << QList<Bar>{Bar::color, Bar::divider, Bar::text, Bar::selectionActions};
    }
    void barSections() {
        QFETCH(EditorTool, tool);
        QFETCH(std::optional<AnnotationKind>, selected);
        QFETCH(QList<Bar>, sections);
        // activeKind() settles which kind counts, and the last argument says whether something is
        // selected. The kind alone is not enough: the line tool and a selected line both give
        // color, divider and stroke, but the selected line also gets selectionActions.
        QCOMPARE(StyleRules::barSections(tool, activeKind(tool, selected), selected.has_value()), sections);
    }

    void panelSections_data() {
        QTest::addColumn<AnnotationKind>("kind");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QList<Panel>>("sections");
        using K = AnnotationKind;
        const QList<Panel> plain{Panel::color, Panel::weight, Panel::shadow, Panel::quickActions};
        // Passing filled as true here shows that the flag has no effect on these kinds: no fill or
        // background group appears.
        for (K k : {K::arrow, K::line, K::pen, K::highlighter}) {
            QTest::newRow(qPrintable(AnnotationKinds::rawValue(k))) << k << true << plain;
        }
        for (K k : {K::rectangle, K::ellipse, K::spotlight}) {
            const QString raw = AnnotationKinds::rawValue(k);
            QTest::newRow(qPrintable(raw + " unfilled"))
                << k << false
                << QList<Panel>{Panel::color, Panel::weight, Panel::fill, Panel::shadow, Panel::quickActions};
            // For these three kinds the fill group is listed either way, and background follows it
            // once the shape is filled.
            QTest::newRow(qPrintable(raw + " filled"))
                << k << true << QList<Panel>{Panel::color,      Panel::weight, Panel::fill,
                                             Panel::background, Panel::shadow, Panel::quickActions};
        }
        QTest::newRow("text") << K::text << false
                              << QList<Panel>{Panel::color,          Panel::type,   Panel::padding,
                                              Panel::textBackground, Panel::shadow, Panel::quickActions};
        QTest::newRow("counter") << K::counter << true
                                 << QList<Panel>{Panel::color, Panel::shadow, Panel::quickActions};
        QTest::newRow("blur") << K::blur << true << QList<Panel>{Panel::redaction};
        QTest::newRow("pixelate") << K::pixelate << false << QList<Panel>{Panel::redaction};
    }
    void panelSections() {
        QFETCH(AnnotationKind, kind);
        QFETCH(bool, filled);
        QFETCH(QList<Panel>, sections);
        QCOMPARE(StyleRules::panelSections(kind, filled), sections);
        // The title is checked for every row, also for kinds such as blur whose panel has no color
        // group.
        QCOMPARE(colorSectionTitle(kind),
                 kind == AnnotationKind::text ? QStringLiteral("Text") : QStringLiteral("Stroke"));
    }

    // Slider positions for the values a stored style can hold: a value the
    // slider offers lands on its step, one outside sits at the nearer end,
    // one that is not a number at the start; positions map back to values
    // in the property's units.
    void sliderRanges_data() {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("back");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The parameters turn literals such as 4 into doubles; streamed straight into the row they
        // would be ints and not match the double columns.
        auto row = [](const char *name, SliderRange r, double v, int p, double back) {
            QTest::newRow(name) << r.min << r.max << r.step << v << p << back;
        };
        row("stroke 4", kStrokeSlider, 4, 3, 4);
        // The stroke scale starts at 1 with steps of 1, so 4 gives (4 - 1) / 1 = 3. 32 is past the
        // end and stops at position 23, which reads back as 24: the round trip changes such a
        // value.
        row("stroke 32 (an inspector weight)", kStrokeSlider, 32, 23, 24);
        row("stroke -5", kStrokeSlider, -5, 0, 1);
        // Infinity goes to the start like NaN, not to the nearer end. The blur row with 1e300
        // differs: it is finite, so it lands on the last position, 46.
        row("stroke inf", kStrokeSlider, inf, 0, 1);
        row("stroke nan", kStrokeSlider, nan, 0, 1);
        row("font 120 (an inspector size)", kFontSizeSlider, 120, 84, 96);
        row("font 30", kFontSizeSlider, 30, 18, 30);
        // The dim scale runs from 0.25 in steps of 0.05. (0.68 - 0.25) / 0.05 is 8.6, which rounds
        // to position 9, and 0.25 + 9 * 0.05 reads back as 0.7.
        row("dim 0.68", kDimSlider, 0.68, 9, 0.7);
        row("dim 0.25", kDimSlider, 0.25, 0, 0.25);
        row("dim 0.4", kDimSlider, 0.4, 3, 0.4);
        row("dim 1.0", kDimSlider, 1.0, 13, 0.9);
        row("blur 1e300", kBlurSlider, 1e300, 46, 48);
        row("corner 10", kCornerSlider, 10, 10, 10);
    }
    void sliderRanges() {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        QFETCH(double, value);
        QFETCH(int, position);
        QFETCH(double, back);
        const SliderRange r{min, max, step};
        QCOMPARE(r.position(value), position);
        // QCOMPARE on doubles allows a tiny relative difference, so 0.25 + 3 * 0.05 may stand for
        // 0.4 without being equal bit for bit.
        QCOMPARE(r.value(position), back);
    }

    // Number labels cut toward zero; values a file may hold never stop the
    // program nor read as nonsense.
    void numberLabels() {
        QCOMPARE(integerText(4.9), QStringLiteral("4"));
        QCOMPARE(integerText(-4.9), QStringLiteral("-4"));
        // A value that is not finite has no integer to show and reads as a dash. Converting it to
        // int would be undefined behaviour, so it has to be caught before any cast.
        QCOMPARE(integerText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("\u2013"));
        QCOMPARE(integerText(std::numeric_limits<double>::infinity()), QStringLiteral("\u2013"));
        QCOMPARE(integerText(1e300), QString::number(std::numeric_limits<int>::max()));
        QCOMPARE(percentText(0.4), QStringLiteral("40%"));
        // 0.29 * 100 is 28.999999999999996 in binary floating point, and cutting it gives 28;
        // rounding would give 29.
        QCOMPARE(percentText(0.29), QStringLiteral("28%"));
        QCOMPARE(percentText(shownOpacity(7.0)), QStringLiteral("100%"));
        // Shown values follow what the editor draws with.
        QCOMPARE(integerText(shownFontSize(1e9)), QStringLiteral("1000"));
        QCOMPARE(integerText(shownStrokeWidth(-3)), QStringLiteral("0"));
        QCOMPARE(integerText(shownBlurStrength(1e300)), QStringLiteral("64"));
        // The fields are colour, opacity, x, y and blur, all but the colour far out of range.
        // Opacity 5 is held to 1, the offsets to 10000 either way, keeping their sign, and blur to
        // 500.
        const ShadowStyle wild{RGBAColor{0, 0, 0, 1}, 5.0, 1e12, -1e12, 1e9};
        const ShadowStyle s = shownShadow(wild);
        QCOMPARE(s.opacity, 1.0);
        QCOMPARE(integerText(s.x), QStringLiteral("10000"));
        QCOMPARE(integerText(s.y), QStringLiteral("-10000"));
        QCOMPARE(integerText(s.blur), QStringLiteral("500"));
        // Crop sizes round to the nearest whole number, 640.5 up to 641 and 479.4 down to 479,
        // while the sampled point below is cut, 412.9 to 412.
        QCOMPARE(cropSizeText(QRectF(0, 0, 640.5, 479.4)), QStringLiteral("641 \u00D7 479"));
        QCOMPARE(sampledPointText(QPointF(412.9, 87.2)), QStringLiteral("x 412  y 87"));
    }

    void weightCapsule() {
        // The height is a third of the weight, held between 1 and 7: 18 gives 6, 21 just reaches
        // 7, 500 stays there, and 1 is lifted from a third to 1. NaN takes the lower bound.
        QCOMPARE(weightCapsuleHeight(18), 6.0);
        QCOMPARE(weightCapsuleHeight(3), 1.0);
        QCOMPARE(weightCapsuleHeight(1), 1.0);
        QCOMPARE(weightCapsuleHeight(21), 7.0);
        QCOMPARE(weightCapsuleHeight(500), 7.0);
        QCOMPARE(weightCapsuleHeight(std::numeric_limits<double>::quiet_NaN()), 1.0);
    }

    // The bar marks a swatch within 0.02 per channel; the inspector marks
    // equal hex texts whatever the alpha. Never two swatches at once.
    void swatchMatching() {
        const QList<QColor> &palette = EditorUI::palette();
        const RGBAColor nearRed{0.99, 0.24, 0.2, 0.3};
        int marked = 0;
        for (const QColor &c : palette) marked += barSwatchMatches(nearRed, c) ? 1 : 0;
        QCOMPARE(marked, 1);
        QVERIFY(barSwatchMatches(nearRed, palette[0]));
        // Green alone decides this: 0.26 is about 0.03 from the swatch's 0.23. The alpha of 0.3 in
        // nearRed did not stop the match above.
        QVERIFY(!barSwatchMatches(RGBAColor{0.98, 0.26, 0.19, 1}, palette[0]));
        QVERIFY(sameHex(RGBAColor{0.98, 0.23, 0.19, 0.1}, palette[0]));
        QVERIFY(!sameHex(RGBAColor{0.5, 0.5, 0.5, 1}, palette[0]));
        // Comparisons with NaN are false, so a check written as "differs by more than 0.02" would
        // let this channel pass.
        QVERIFY(!barSwatchMatches(RGBAColor{std::nan(""), 0, 0, 1}, palette[7]));
        // Each channel is scaled by 255 and rounded: 0.98 gives 249.9, so 250 or FA; 0.23 gives
        // 58.65, so 59 or 3B; 0.19 gives 48.45, so 48 or 30.
        QCOMPARE(hexDigits(RGBAColor{0.98, 0.23, 0.19, 1}), QStringLiteral("FA3B30"));
    }

    void optionLists() {
        QCOMPARE(paletteNames().size(), EditorUI::palette().size());
        QCOMPARE(paletteNames().first(), QStringLiteral("Red"));
        QCOMPARE(paletteNames().last(), QStringLiteral("Black"));
        QCOMPARE(defaultShadow(), (ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.25, 0, 12, 32}));
        // The last size and the last weight lie past the ends of the sliders, 96 and 24, which is
        // why sliderRanges_data() has rows for 120 and 32.
        QCOMPARE(textSizes().last(), 120);
        QCOMPARE(strokeWeights().last(), 32);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestStyleRules)
#include "tst_style_rules.moc"
