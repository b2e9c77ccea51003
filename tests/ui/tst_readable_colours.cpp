// Text colours checked against WCAG's contrast: the measure itself against
// known figures, colours made readable on light and dark backgrounds with
// their hue kept, and the sign-out red in a light and a dark desktop theme.
#include "testing/ThemePalettes.h"
#include "ui/PaintKit.h"

#include <QTest>

// The `_data` slots feed one row at a time to the slot of the same name. The contrast measure is
// pinned to fixed figures first, because the other two tests judge their colours with that same
// function.
class TestReadableColours : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contrastOfKnownPairs_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same colour") << QColor(120, 40, 200) << QColor(120, 40, 200) << 1.0;
        // Worked by hand: 0x77 / 255 = 0.467 has a linear luminance of about 0.184, and (1 + 0.05)
        // / (0.184 + 0.05) gives 4.48.
        QTest::newRow("#777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        // Half-transparent black on white reads as the grey it blends to.
        QTest::newRow("black at 0.5 on white") << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
    }
    void contrastOfKnownPairs() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        // The slack of 0.02 covers figures rounded to two decimals and the 8-bit step of a blended
        // channel.
        QVERIFY2(qAbs(PaintKit::contrastRatio(text, background) - ratio) < 0.02,
                 qPrintable(QString::number(PaintKit::contrastRatio(text, background))));
    }

    void readableOnKeepsTheHue_data() {
        QTest::addColumn<QColor>("wanted");
        QTest::addColumn<QColor>("background");
        QTest::newRow("red on dark grey") << QColor(220, 50, 45) << QColor(0x42, 0x42, 0x45);
        QTest::newRow("red on light grey") << QColor(255, 90, 80) << QColor(0xef, 0xef, 0xef);
        QTest::newRow("blue on near black") << QColor(20, 60, 200) << QColor(0x22, 0x20, 0x20);
        // Alpha 77 over white leaves a grey of about 178. It has no hue, so this row can check
        // contrast and opacity but not the hue.
        QTest::newRow("grey at 0.3 on white") << QColor(0, 0, 0, 77) << QColor(Qt::white);
        QTest::newRow("readable already") << QColor(Qt::white) << QColor(Qt::black);
    }
    void readableOnKeepsTheHue() {
        QFETCH(QColor, wanted);
        QFETCH(QColor, background);
        const QColor made = PaintKit::readableOn(wanted, background);
        QVERIFY2(PaintKit::contrastRatio(made, background) >= PaintKit::kReadableContrast, qPrintable(made.name()));
        // The result has to be opaque: a translucent one would blend with the background again
        // when painted and lose contrast.
        QCOMPARE(made.alpha(), 255);
        // `wanted` may be translucent, so the result is compared with what the eye would have
        // seen, the blend, and not with `wanted` itself.
        const QColor blended = PaintKit::composited(wanted, background);
        if (PaintKit::contrastRatio(blended, background) >= PaintKit::kReadableContrast) {
            QCOMPARE(made.rgb(), blended.rgb());  // left as it was
        } else if (blended.hsvSaturation() > 60) {
            QVERIFY2(qAbs(made.hsvHue() - blended.hsvHue()) <= 8,
                     qPrintable(QStringLiteral("%1 from %2").arg(made.name(), blended.name())));
        }
    }

    void signOutReadsInLightAndDarkThemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("Fusion light") << false;
        QTest::newRow("qt6ct darker") << true;
    }
    void signOutReadsInLightAndDarkThemes() {
        QFETCH(bool, dark);
        // Comes before the palette is read below, since the red and its backgrounds are all taken
        // from the application's palette.
        ThemePalettes::apply(dark);
        const QPalette palette = QApplication::palette();
        const QColor red = PaintKit::destructiveText(palette);
        const QColor button = palette.color(QPalette::Button);
        for (const QColor &below : {button, button.lighter(135), button.darker(115), palette.color(QPalette::Window)}) {
            // Each theme leaves out one shade: light the lightened button, dark the darkened one.
            // The match is by colour value, not by place in the list.
            if (!dark && below == button.lighter(135)) continue;
            if (dark && below == button.darker(115)) continue;
            QVERIFY2(PaintKit::contrastRatio(red, below) >= PaintKit::kReadableContrast,
                     qPrintable(QStringLiteral("%1 on %2").arg(red.name(), below.name())));
        }
        // Still a red: lighter or darker, the same hue.
        QVERIFY2(red.hsvHue() <= 10 || red.hsvHue() >= 350, qPrintable(red.name()));
        // Needed beside the hue check: a pure grey reports hue -1, which would pass as `<= 10`.
        QVERIFY2(red.hsvSaturation() > 40, qPrintable(red.name()));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestReadableColours)
#include "tst_readable_colours.moc"
