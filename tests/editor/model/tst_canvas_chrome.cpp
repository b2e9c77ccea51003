#include "testing/CanvasPictures.h"

#include "core/Brand.h"
#include "editor/model/AnnotationPainter.h"
#include "editor/model/CanvasChrome.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorExport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <thread>

#include "testing/AnnotationMetaType.h"

using namespace CanvasPictures;

// Selection and crop chrome, partial repaints and the caches between paints.
class TestCanvasChrome : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

    std::unique_ptr<EditorModel> modelWith(QImage image, const QList<Annotation> &annotations) {
        return CanvasPictures::modelWith(*m_fx, std::move(image), annotations);
    }

private Q_SLOTS:
    void init() { m_fx = std::make_unique<EditorFixture>(); }

    // ---- chrome, in view points at every zoom

    void selectionChrome_data() {
        QTest::addColumn<Annotation>("annotation");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("outline");
        Annotation pen = stroke(AnnotationKind::pen, wave({40, 60}, 120, 20));
        Annotation line = make(AnnotationKind::line, {40, 40}, {160, 120});
        Annotation counter = make(AnnotationKind::counter, {60, 50}, {140, 130});
        for (double zoom : {1.0, 2.0}) {
            const QString z = QStringLiteral(" at zoom %1").arg(zoom);
            QTest::newRow(qPrintable("pen: outline only" + z)) << pen << zoom << true;
            QTest::newRow(qPrintable("line: two end handles" + z)) << line << zoom << false;
            QTest::newRow(qPrintable("counter: outline and eight handles" + z)) << counter << zoom << true;
        }
    }
    void selectionChrome() {
        QFETCH(Annotation, annotation);
        QFETCH(double, zoom);
        QFETCH(bool, outline);
        auto m = modelWith(filled(200, 160, Qt::white), {annotation});
        m->annotationList().setSelectedID(m->annotations()[0].id);
        const QImage canvas = view(*m, zoom).convertToFormat(QImage::Format_ARGB32);
        const QColor accent = Brand::accent();

        const QList<CanvasGeometry::HandlePosition> handles = CanvasGeometry::handlePositions(annotation);
        QCOMPARE(handles.size(), annotation.kind == AnnotationKind::counter ? 8 : (outline ? 0 : 2));
        for (const CanvasGeometry::HandlePosition &h : handles) {
            const QPoint v = (h.point * zoom).toPoint();
            VERIFY_PIXEL(canvas, v.x(), v.y(), QColor(Qt::white));
            // 9 view points wide at every zoom, bordered in the accent colour.
            QCOMPARE(countNear(canvas, QRect(v.x() - 10, v.y(), 21, 1), Qt::white, 20) >= 6, true);
            QVERIFY(countNear(canvas, QRect(v.x() - 10, v.y(), 21, 1), accent, 60) >= 2);
            QVERIFY(countNear(canvas, QRect(v.x() - 10, v.y(), 21, 1), accent, 60) <= 6);
        }
        // The dashed outline 2 view points outside the box: 5 on, 3 off.
        const QRectF box = annotation.boundingRect();
        const int y = qRound(box.top() * zoom - 2 - 0.5);
        const int x0 = qRound(box.left() * zoom + 12), x1 = qRound(box.right() * zoom - 12);
        const int dashed = countNear(canvas, QRect(x0, y, x1 - x0, 2), accent, 90);
        if (outline) {
            QVERIFY2(dashed > (x1 - x0) * 0.4 && dashed < (x1 - x0) * 1.6, qPrintable(QString::number(dashed)));
        } else {
            QCOMPARE(dashed, 0);
        }
    }

    void cropChrome() {
        auto m = modelWith(filled(400, 300, QColor(60, 60, 60)), {});
        m->setTool(EditorTool::crop);
        const QPointF origin(120, 120);  // the crop bounds' margin, in view points at zoom 1

        // A thirds grid from 61 × 61 view points up.
        m->crop().setPendingCrop(QRectF(100, 100, 61, 61));
        QImage canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        const QPoint third = (origin + QPointF(100 + 61.0 / 3, 130)).toPoint();
        QVERIFY(qRed(canvas.pixel(third)) > qRed(canvas.pixel(third + QPoint(4, 0))) + 10);
        m->crop().setPendingCrop(QRectF(100, 50, 50, 200));
        canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        const QPoint noThird = (origin + QPointF(100 + 50.0 / 3, 150)).toPoint();
        QCOMPARE(qRed(canvas.pixel(noThird)), qRed(canvas.pixel(noThird + QPoint(3, 0))));
        // Dimmed outside the crop: 0.55 black over the image.
        VERIFY_PIXEL(canvas, 120 + 20, 120 + 150, QColor(27, 27, 27));
        VERIFY_PIXEL(canvas, 120 + 125, 120 + 150, QColor(60, 60, 60));

        // The size label 10 below the crop, its text white on a dark plate.
        m->crop().setPendingCrop(QRectF(100, 40, 200, 100));
        CanvasScene hovered;
        hovered.activeCropHandle = CanvasGeometry::Handle::bottomRight;
        canvas = view(*m, 1, hovered).convertToFormat(QImage::Format_ARGB32);
        const QRect label =
            boxOf(canvas, QRect(120 + 100, 120 + 140 + 9, 200, 60), Qt::white, 30);  // below the handles
        QVERIFY2(label.top() >= 120 + 140 + 10 + 2 && label.top() <= 120 + 140 + 10 + 10,
                 qPrintable(QString::number(label.top())));
        QVERIFY(std::abs(label.center().x() - (120 + 200)) <= 3);
        QCOMPARE(CanvasChrome::cropSizeLabel(QRectF(0, 0, 1279.5, 720.4)), QString::fromUtf8("1280 × 720"));
        // The emphasized handle is filled with the accent colour, the others white.
        VERIFY_PIXEL(canvas, 120 + 300, 120 + 140, Brand::accent());
        VERIFY_PIXEL(canvas, 120 + 100, 120 + 40, QColor(Qt::white));

        // A crop at the canvas's bottom edge: the label is pushed up inside it,
        // its plate 4 points above the edge.
        m->crop().setPendingCrop(QRectF(100, 300, 200, 120));
        canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        // Inside the crop's side borders, above the bottom handles (the canvas ends at 540).
        const QRect pushed = boxOf(canvas, QRect(120 + 110, 470, 180, 63), Qt::white, 30);
        QVERIFY2(pushed.top() > 540 - 30 && pushed.bottom() >= 540 - 4 - 4 - 8,
                 qPrintable(QStringLiteral("%1..%2").arg(pushed.top()).arg(pushed.bottom())));
    }

    // Repainting part of the canvas draws that part as a whole paint does,
    // also where only some segments of a long stroke reach into it.
    void partialRepaintMatchesWholePaint() {
        Annotation pen = stroke(AnnotationKind::pen, wave({20, 100}, 800, 60, 400));
        pen.style.strokeWidth = 9;
        pen.style.color = RGBAColor{0.1, 0.3, 0.9, 0.7};
        Annotation highlighter = stroke(AnnotationKind::highlighter, wave({20, 300}, 800, 80, 300));
        auto m = modelWith(sampleImage(900, 560), {pen, highlighter});
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = m->imageRect();
        QImage whole(900, 560, QImage::Format_ARGB32_Premultiplied), part = whole;
        whole.fill(Qt::black);
        part.fill(Qt::black);
        {
            QPainter p(&whole);
            CanvasRenderer::paint(p, scene);
        }
        const QRect dirty(300, 40, 120, 330);
        {
            QPainter p(&part);
            p.setClipRect(dirty);
            CanvasRenderer::paint(p, scene, QRectF(dirty));
        }
        QCOMPARE(part.copy(dirty), whole.copy(dirty));
    }

    void changedAreaCoversOnlyWhatChanged() {
        const QSizeF size(400, 300);
        Annotation a = make(AnnotationKind::rectangle, {10, 10}, {50, 50});
        Annotation b = make(AnnotationKind::rectangle, {100, 100}, {150, 150});
        Annotation c = make(AnnotationKind::ellipse, {200, 20}, {260, 80});
        auto bounds = [&](const Annotation &x) { return CanvasGeometry::reachedBounds(x, size); };
        QVERIFY(CanvasGeometry::changedArea({a, b, c}, {a, b, c}, size).isNull());
        QCOMPARE(CanvasGeometry::changedArea({a, b}, {a, b, c}, size), bounds(c));  // added
        QCOMPARE(CanvasGeometry::changedArea({a, b, c}, {b, c}, size), bounds(a));  // removed, others shift
        QCOMPARE(CanvasGeometry::changedArea({a, b, c}, {a, c, b}, size), bounds(b) | bounds(c));  // reordered
        Annotation moved = b;
        moved.translate(20, 0);
        QCOMPARE(CanvasGeometry::changedArea({a, b, c}, {a, moved, c}, size), bounds(b) | bounds(moved));
    }

    // ---- caches between paints

    // Painting through the caches gives the picture a direct paint gives, on
    // a 2x device at zoom 1.5, and renders each annotation only once it is
    // seen unchanged a second time, but for a shadow, which is kept at once
    // (its blur is the cost).
    void cachedPaintMatchesDirectPaint() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        CanvasScene scene;
        scene.model = m.get();
        scene.scale = 1.5;
        scene.frame = m->imageRect();
        auto paint = [&](CanvasCaches *caches) { return viewThrough(scene, 2, caches); };
        const QImage direct = paint(nullptr);
        CanvasCaches caches;
        paint(&caches);
        QCOMPARE(caches.annotations.renders(), 1);  // first sight: drawn directly, the shadowed rectangle kept
        const QImage cached = paint(&caches);
        const int redactions = 2;
        QCOMPARE(caches.annotations.renders(), int(m->annotations().size()) - redactions);
        paint(&caches);
        QCOMPARE(caches.annotations.renders(), int(m->annotations().size()) - redactions);

        int off = 0;
        for (int y = 0; y < direct.height(); ++y) {
            for (int x = 0; x < direct.width(); ++x)
                off += !near(cached.pixel(x, y), QColor::fromRgba(direct.pixel(x, y)), 3);
        }
        QVERIFY2(off < direct.width() * direct.height() / 1000, qPrintable(QString::number(off)));

        // Moved by whole device pixels (5 points at 1.5 × 2), a shape with a
        // shadow and a text keep their images: nothing is rendered again, and
        // the picture is still the direct paint's.
        const int settled = caches.annotations.renders();
        for (const int i : {3, 8}) {
            m->annotationList().updateAnnotation(m->annotations()[i].id, [](Annotation &a) { a.translate(5, -5); });
        }
        for (int step = 0; step < 2; ++step) {
            const QImage moved = paint(&caches);
            QCOMPARE(caches.annotations.renders(), settled);
            const QImage movedDirect = paint(nullptr);
            int differ = 0;
            for (int y = 0; y < moved.height(); ++y) {
                for (int x = 0; x < moved.width(); ++x)
                    differ += !near(moved.pixel(x, y), QColor::fromRgba(movedDirect.pixel(x, y)), 3);
            }
            QVERIFY2(differ < moved.width() * moved.height() / 1000, qPrintable(QString::number(differ)));
        }

        // Any other change, a move by part of a device pixel too, renders the
        // changed annotation again, on its second paint.
        m->annotationList().updateAnnotation(m->annotations()[1].id, [](Annotation &a) { a.style.strokeWidth += 2; });
        m->annotationList().updateAnnotation(m->annotations()[3].id, [](Annotation &a) { a.translate(0.1, 0); });
        paint(&caches);
        paint(&caches);
        QCOMPARE(caches.annotations.renders(), settled + 2);
    }

    // Large shadows not yet kept at a zoom (the first paint, or the first
    // after a zoom) are blurred on a worker: with the worker held, the paint
    // returns showing the bodies over no shadow, or over the shadows of the
    // zoom before, scaled; once the worker is done the canvas is told, and
    // the next paint is the direct paint's, pixel for pixel.
    void largeShadowsAreBlurredOnAWorker() {
        QList<Annotation> shapes, plainShapes;
        for (int i = 0; i < 4; ++i) {
            Annotation a = make(i % 2 ? AnnotationKind::ellipse : AnnotationKind::rectangle,
                                {80.0 + 40 * i, 60.0 + 380 * i}, {580.0 + 40 * i, 360.0 + 380 * i});
            plainShapes << a;
            a.style.shadow = ShadowStyle{RGBAColor{0, 0, 0.4, 1}, 0.6, 14, 18, 16};
            shapes << a;
        }
        auto m = modelWith(sampleImage(800, 1600), shapes);
        auto plain = modelWith(sampleImage(800, 1600), plainShapes);
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = m->imageRect();
        CanvasCaches caches;
        std::vector<std::function<void()>> held;
        caches.annotations.setRunner([&held](std::function<void()> job) { held.push_back(std::move(job)); });
        int ready = 0;
        caches.annotations.setOnLayersReady([&ready] { ++ready; });
        auto finishHeld = [&] {
            std::thread worker([jobs = std::exchange(held, {})] {
                for (const auto &job : jobs) job();
            });
            worker.join();
        };

        for (const double zoom : {1.0, 0.75}) {
            scene.scale = zoom;
            CanvasScene plainScene = scene;
            plainScene.model = plain.get();
            const QImage direct = viewThrough(scene, 2, nullptr);
            const QImage withoutShadows = viewThrough(plainScene, 2, nullptr);
            QVERIFY(direct != withoutShadows);
            ready = 0;

            const QImage standIn = viewThrough(scene, 2, &caches);
            QCOMPARE(int(held.size()), 4);
            QCOMPARE(caches.annotations.shadowsPending(), 4);
            // A paint while the worker is still held draws nothing new.
            QCOMPARE(viewThrough(scene, 2, &caches), standIn);
            QCOMPARE(int(held.size()), 4);
            if (zoom == 1.0) {
                QCOMPARE(standIn, withoutShadows);
            } else {
                // The shadows of zoom 1, scaled, just under each shape, where
                // the image alone would show.
                for (const Annotation &a : shapes) {
                    const QRectF box = a.boundingRect();
                    const QPoint under = (QPointF(box.center().x() + 18, box.bottom() + 10) * zoom * 2).toPoint();
                    QVERIFY2(standIn.pixel(under) != withoutShadows.pixel(under),
                             qPrintable(QStringLiteral("%1,%2").arg(under.x()).arg(under.y())));
                }
            }

            finishHeld();
            QTRY_COMPARE(ready, 4);
            QCOMPARE(caches.annotations.shadowsPending(), 0);
            QCOMPARE(viewThrough(scene, 2, &caches), direct);
            QVERIFY(held.empty());
        }
    }

    // What does not fit the budget is drawn directly: later paints of the
    // same scene render nothing again (they would render every annotation
    // on every paint if each new image evicted one of the same paint), and a
    // paint of another part evicts the images the earlier paints drew.
    void cacheStaysWithinItsBudget() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = m->imageRect();
        CanvasCaches caches{TextLayoutCache(), AnnotationRasterCache(600 * 1024), {}};
        QImage out(900, 560, QImage::Format_ARGB32_Premultiplied);
        auto paint = [&](std::optional<QRectF> dirty) {
            QPainter p(&out);
            CanvasRenderer::paint(p, scene, dirty, &caches);
        };
        for (int i = 0; i < 3; ++i) paint(std::nullopt);
        const int settled = caches.annotations.renders();
        QVERIFY(settled > 0);
        QVERIFY(caches.annotations.bytes() <= 600 * 1024);
        for (int i = 0; i < 3; ++i) paint(std::nullopt);
        QCOMPARE(caches.annotations.renders(), settled);

        // Only one corner repainted, twice: its annotations get images of
        // their own, evicting older ones as needed, within the budget.
        for (int i = 0; i < 2; ++i) paint(QRectF(0, 0, 300, 200));
        QVERIFY(caches.annotations.bytes() <= 600 * 1024);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCanvasChrome)
#include "tst_canvas_chrome.moc"
