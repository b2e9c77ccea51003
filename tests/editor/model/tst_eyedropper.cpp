/*
 * Each test paints a small image, wraps it in a `Dropper`, samples at chosen points and compares
 * the stored colour and point, the change signal or the clipboard text. Points are in
 * device-independent units, so the pixel that is read depends on the image's pixel ratio. The
 * annotation list decides the source: while it is empty the image is read directly, and once it
 * holds something the composite provider is asked first.
 */
#include "editor/model/AnnotationList.h"
#include "editor/model/Eyedropper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

QImage plainImage(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// An eyedropper over `image` with a list of its own, as the editor model
// wires one.
struct Dropper {
    // The initialisers read the `image` member, not the moved-from `picture`, so `image` must stay
    // declared before `list` and `eyedropper`.
    explicit Dropper(QImage picture)
        : image(std::move(picture)),
          list(image.deviceIndependentSize().width()),
          eyedropper(image, image.deviceIndependentSize(), list) {}
    QImage image;
    AnnotationList list;
    Eyedropper eyedropper;
};

}  // namespace

class TestEyedropper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sampleColor() {
        QImage image = plainImage(4, 4, Qt::white);
        // Stored premultiplied, red becomes 128 at alpha 128; the expected r of 1.0 shows that the
        // sample is divided by alpha again.
        image.setPixelColor(1, 1, QColor(255, 0, 0, 128));
        image.setPixelColor(2, 2, QColor(0, 0, 0, 0));
        Dropper d(image);
        Eyedropper &e = d.eyedropper;
        QSignalSpy spy(&e, &Eyedropper::sampledColorChanged);

        e.sampleColor({1.5, 1.5});
        QVERIFY(e.sampledColor());
        QCOMPARE(e.sampledColor()->r, 1.0);
        QCOMPARE(e.sampledColor()->g, 0.0);
        QVERIFY(std::fabs(e.sampledColor()->a - 128 / 255.0) < 1e-9);
        QCOMPARE(*e.sampledPoint(), QPointF(1.5, 1.5));

        e.sampleColor({2, 2});
        // A fully transparent pixel still counts as a sample, distinct from the empty result
        // outside the image.
        QCOMPARE(e.sampledColor(), (std::optional<RGBAColor>(RGBAColor{0, 0, 0, 0})));

        e.sampleColor({4, 1});  // right edge is outside
        QVERIFY(!e.sampledColor() && !e.sampledPoint());
        e.sampleColor({std::nan(""), 1});
        QVERIFY(!e.sampledColor());
        // Four calls give three signals: the NaN point finds the sample already cleared, so
        // nothing changes.
        QCOMPARE(spy.count(), 3);
    }

    void sampleMapsPointsToPixelsOfHiDpiImages() {
        QImage image = plainImage(8, 8, Qt::white);
        image.setPixelColor(2, 2, Qt::blue);
        image.setDevicePixelRatio(2.0);
        Dropper d(image);
        // Point 1.0 at ratio 2 lands on pixel 2, the blue one.
        d.eyedropper.sampleColor({1.0, 1.0});
        QCOMPARE(d.eyedropper.sampledColor(), (std::optional<RGBAColor>(RGBAColor{0, 0, 1, 1})));
    }

    // With annotations the composite is asked for the one pixel under the
    // point (one pixel per point, whatever the image's density); without,
    // or when it cannot draw it, the image itself is read.
    void compositeIsAskedForTheSampledPixelOnly() {
        QImage image = plainImage(21, 21, Qt::white);
        image.setDevicePixelRatio(2.0);  // 10.5 × 10.5 points: a composite of 11 × 11
        Dropper d(image);
        Eyedropper &e = d.eyedropper;
        QList<QPoint> asked;
        bool draws = true;
        e.setCompositeProvider([&](const QPoint &pixel) -> std::optional<QImage> {
            asked << pixel;
            if (!draws) return std::nullopt;
            return plainImage(1, 1, Qt::green);
        });
        e.sampleColor({1, 1});
        QVERIFY(asked.isEmpty());  // no annotations: the image itself
        QCOMPARE(e.sampledColor()->r, 1.0);

        d.list.add(Annotation::make(AnnotationKind::arrow, {0, 0}, {5, 5}, ToolStyle{}));
        for (const QPointF &p : {QPointF(1.5, 2.99), QPointF(10.4, 0)}) e.sampleColor(p);
        // The scale is 11 / 10.5: 2.99 becomes 3.13, hence row 3 where plain truncation gives 2,
        // and 10.4 becomes 10.9, hence column 10.
        QCOMPARE(asked, (QList<QPoint>{{1, 3}, {10, 0}}));  // 11 pixels over 10.5 points
        QCOMPARE(e.sampledColor()->r, 0.0);
        QCOMPARE(e.sampledColor()->g, 1.0);
        // Red tells the sources apart: 0 from the green composite, 1 from the white image used as
        // fallback.
        draws = false;
        e.sampleColor({1, 1});
        QCOMPARE(e.sampledColor()->r, 1.0);
    }

    void copySampledHex() {
        Dropper d(plainImage(2, 2, QColor(255, 128, 0)));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        d.eyedropper.copySampledHex();
        // With nothing sampled yet, copying leaves the clipboard as it was.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        d.eyedropper.sampleColor({0, 0});
        d.eyedropper.copySampledHex();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#FF8000"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEyedropper)
#include "tst_eyedropper.moc"
