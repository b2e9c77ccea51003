// The editor window's fit and zoom rules, and the zoom state that follows
// them until the user picks a zoom.

#include "testing/EditorFixture.h"

#include "editor/window/EditorLayout.h"
#include "editor/window/EditorZoomControl.h"

#include <QTest>

class TestEditorLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitScale_data() {
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<double>("fit");
        // A small image is never enlarged; it sits at 100%.
        QTest::newRow("400x300 fits") << QRectF(0, 0, 400, 300) << QSizeF(1168, 865) << 1.0;
        // min(756 / 3000, 609 / 2000)
        QTest::newRow("3000x2000") << QRectF(0, 0, 3000, 2000) << QSizeF(1168, 865) << 0.252;
        QTest::newRow("tall snip") << QRectF(0, 0, 1500, 30000) << QSizeF(1168, 865) << 609.0 / 30000;
        // The viewport never falls below 120 and 80 points always remain.
        QTest::newRow("tiny window") << QRectF(0, 0, 800, 800) << QSizeF(10, 10) << 80.0 / 800;
        QTest::newRow("empty image") << QRectF(0, 0, 0, 300) << QSizeF(1168, 865) << 1.0;
        QTest::newRow("undefined") << QRectF(0, 0, qQNaN(), 300) << QSizeF(1168, 865) << 1.0;
    }
    void fitScale() {
        QFETCH(QRectF, visible);
        QFETCH(QSizeF, content);
        QFETCH(double, fit);
        QCOMPARE(EditorLayout::viewport(QSizeF(1168, 865)), QSizeF(844, 777));
        QVERIFY(qAbs(EditorLayout::fitScale(visible, EditorLayout::viewport(content)) - fit) < 1e-9);
    }

    void zoomSteps_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("middle") << 1.0 << 1.1 << 0.9;
        QTest::newRow("near the bottom") << 0.15 << 0.25 << 0.1;
        QTest::newRow("bottom") << 0.1 << 0.2 << 0.1;
        QTest::newRow("below the bottom (a fit)") << 0.02 << 0.12 << 0.1;
        QTest::newRow("near the top") << 3.95 << 4.0 << 3.85;
        QTest::newRow("top") << 4.0 << 4.0 << 3.9;
    }
    void zoomSteps() {
        QFETCH(double, zoom);
        QFETCH(double, in);
        QFETCH(double, out);
        QVERIFY(qAbs(EditorLayout::zoomedIn(zoom) - in) < 1e-9);
        QVERIFY(qAbs(EditorLayout::zoomedOut(zoom) - out) < 1e-9);
    }

    void percentTexts_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.289") << 0.289 << "29%";
        QTest::newRow("0.455 (a crop's fit)") << 0.455 << "46%";
        QTest::newRow("0.252") << 0.252 << "25%";
        QTest::newRow("0.29") << 0.29 << "29%";
        QTest::newRow("stepped 0.7") << (1.0 - 0.1 - 0.1 - 0.1) << "70%";
        QTest::newRow("0.005") << 0.005 << "1%";
        QTest::newRow("4") << 4.0 << "400%";
    }
    void percentTexts() {
        QFETCH(double, zoom);
        QFETCH(QString, text);
        QCOMPARE(EditorLayout::roundedPercent(zoom), text);
    }

    void textsAndMinimum() {
        QCOMPARE(EditorLayout::annotationCount(0), QStringLiteral("0 annotations"));
        QCOMPARE(EditorLayout::annotationCount(1), QStringLiteral("1 annotation"));
        QCOMPARE(EditorLayout::annotationCount(2), QStringLiteral("2 annotations"));
        QCOMPARE(EditorLayout::imageSizeText(QSize(2880, 1800), QSizeF(1440, 900)), QStringLiteral("1440 × 900"));
        QCOMPARE(EditorLayout::imageSizeText(QSize(), QSizeF(10.9, 5.2)), QStringLiteral("10 × 5"));
        QCOMPARE(EditorLayout::minimumSize(QSize(1920, 1050)), QSize(1168, 865));
        QCOMPARE(EditorLayout::minimumSize(QSize(1366, 738)), QSize(1168, 738));
        QCOMPARE(EditorLayout::minimumSize(QSize(1024, 600)), QSize(1024, 600));
    }

    // The zoom follows the window, the crop tool and the crop until the
    // user chooses one; "Fit to window" hands it back.
    void zoomFollowsTheFitUntilTheUserChooses() {
        EditorFixture fixture;
        auto model = fixture.model(QImage(3000, 2000, QImage::Format_ARGB32));
        EditorZoomControl zoom(*model);
        zoom.setViewport(EditorLayout::viewport(QSizeF(1168, 865)));
        QVERIFY(qAbs(model->zoom() - 0.252) < 1e-9);

        // The crop tool shows a margin around the image: the fit shrinks, and
        // comes back when the tool is left.
        model->setTool(EditorTool::crop);
        const double margin = std::max(120.0, 0.25 * 2000);
        QVERIFY(qAbs(model->zoom() - std::min(756 / (3000 + 2 * margin), 609 / (2000 + 2 * margin))) < 1e-9);
        model->setTool(EditorTool::arrow);
        QVERIFY(qAbs(model->zoom() - 0.252) < 1e-9);

        zoom.actualSize();
        QCOMPARE(model->zoom(), 1.0);
        zoom.setViewport(EditorLayout::viewport(QSizeF(1400, 900)));
        model->setTool(EditorTool::crop);
        QCOMPARE(model->zoom(), 1.0);  // the user's zoom stays
        model->setTool(EditorTool::select);

        zoom.fitToWindow();
        QVERIFY(!zoom.userSetZoom());
        QVERIFY(qAbs(model->zoom() - std::min(988 / 3000.0, 644 / 2000.0)) < 1e-9);
        zoom.setViewport(EditorLayout::viewport(QSizeF(1168, 865)));
        QVERIFY(qAbs(model->zoom() - 0.252) < 1e-9);  // resizing follows again
    }

    // A pinch multiplies the zoom at its start by the total factor; the
    // next pinch starts from where the last one ended.
    void pinch() {
        EditorFixture fixture;
        auto model = fixture.model(QImage(400, 300, QImage::Format_ARGB32));
        EditorZoomControl zoom(*model);
        model->setZoom(0.5);
        zoom.pinchChanged(1.5);
        QCOMPARE(model->zoom(), 0.75);
        zoom.pinchChanged(10);  // not compounded with the 1.5 step
        QCOMPARE(model->zoom(), 4.0);
        QVERIFY(zoom.userSetZoom());
        zoom.pinchEnded();
        zoom.pinchChanged(0.5);
        QCOMPARE(model->zoom(), 2.0);
        zoom.pinchChanged(0.001);
        QCOMPARE(model->zoom(), 0.1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorLayout)
#include "tst_editor_layout.moc"
