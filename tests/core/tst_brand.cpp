/*
 * Checks that brand colours follow the lightness of a palette's window and text colours, and that
 * surface tints and the gradient are derived from their inputs. Palettes are built by hand, so the
 * results don't depend on the desktop's theme.
 */
#include "core/Brand.h"

#include <QTest>

class TestBrand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appearanceFollowsThePalette() {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
        QPalette light;
        light.setColor(QPalette::Window, QColor(245, 245, 245));
        light.setColor(QPalette::WindowText, QColor(20, 20, 20));
        QCOMPARE(Brand::link(dark), QColor::fromRgbF(0.45f, 0.65f, 1.0f));
        QCOMPARE(Brand::link(light), QColor::fromRgbF(0.13f, 0.33f, 0.85f));
        QCOMPARE(Brand::accentOnSurface(dark), QColor::fromRgbF(0.53f, 0.71f, 1.0f));
        // Neither clearly dark nor light (equal lightness) gets the light variant.
        QPalette flat;
        flat.setColor(QPalette::Window, Qt::gray);
        flat.setColor(QPalette::WindowText, Qt::gray);
        QCOMPARE(Brand::appearanceOf(flat), Brand::Appearance::light);
    }

    void surfacesAreTintsOfTheTextColour() {
        QPalette p;
        p.setColor(QPalette::WindowText, Qt::black);
        QCOMPARE(Brand::Surface::hairline(p), Brand::Surface::hover(p));
        // Compared with a tolerance because QColor stores alpha as an integer, so 0.06 doesn't
        // come back exactly.
        QVERIFY(qAbs(Brand::Surface::raised(p).alphaF() - 0.06f) < 0.001f);
        // rgb() leaves out the alpha, so this compares only the base colour of the tint.
        QCOMPARE(Brand::Surface::sunken(p).rgb(), QColor(Qt::black).rgb());
        const QLinearGradient g = Brand::gradient(QRectF(0, 0, 10, 20));
        QCOMPARE(g.start(), QPointF(0, 0));
        // The gradient spans the rectangle's diagonal, from its top left to (10, 20).
        QCOMPARE(g.finalStop(), QPointF(10, 20));
        QCOMPARE(g.stops().first().second, Brand::accentSoft());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestBrand)
#include "tst_brand.moc"
