// A large document paints through layers rendered in the background: the
// picture is the one a direct paint gives, whichever annotation is being
// edited, and editing one annotation renders no layer again. Until new layers
// arrive, the ones last used show the same picture.

#include "testing/CanvasPictures.h"

#include "editor/model/CanvasRenderer.h"
#include "editor/model/LayeredCanvas.h"
#include "editor/model/SceneLayers.h"

#include <QPainter>
#include <QTest>

using namespace CanvasPictures;

namespace {

// Every kind, with 400 small arrows between them: enough to be layered.
QList<Annotation> largeDocument() {
    QList<Annotation> list;
    const QList<Annotation> kinds = everyKind();
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        list << kinds[k];
        for (int i = 0; i < 25; ++i) {
            const QPointF at(20 + (k * 53 + i * 37) % 840, 20 + (k * 31 + i * 71) % 500);
            Annotation arrow = make(AnnotationKind::arrow, at, at + QPointF(30, 12));
            arrow.style.color = RGBAColor{0.2, 0.3 + 0.02 * i, 0.9, 0.85};
            list << arrow;
        }
    }
    return list;
}

}  // namespace

class TestSceneLayers : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

    // The canvas at zoom 1.5 on a 2x device, through `caches` (none: a
    // direct paint).
    QImage paint(const EditorModel &m, CanvasCaches *caches, std::optional<QUuid> editing = std::nullopt) {
        CanvasScene scene;
        scene.model = &m;
        scene.scale = 1.5;
        scene.frame = m.imageRect();
        scene.editingTextID = editing;
        return viewThrough(scene, 2, caches);
    }

    static int differing(const QImage &a, const QImage &b) {
        int off = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) off += !near(a.pixel(x, y), QColor::fromRgba(b.pixel(x, y)), 3);
        }
        return off;
    }

    void samePicture(const QImage &layered, const QImage &direct, const char *what) {
        const int off = differing(layered, direct);
        if (off >= direct.width() * direct.height() / 1000) {
            layered.save(EditorFixture::screenPath(QStringLiteral("layers-%1-layered.png").arg(QLatin1String(what))));
            direct.save(EditorFixture::screenPath(QStringLiteral("layers-%1-direct.png").arg(QLatin1String(what))));
        }
        QVERIFY2(off < direct.width() * direct.height() / 1000,
                 qPrintable(QStringLiteral("%1: %2 pixels differ").arg(QLatin1String(what)).arg(off)));
    }

    static void waitForLayers(CanvasCaches &caches) { QTRY_VERIFY_WITH_TIMEOUT(!caches.layers.pending(), 60000); }

private Q_SLOTS:
    void init() { m_fx = std::make_unique<EditorFixture>(); }
    void cleanup() { m_fx.reset(); }

    void smallDocumentsAreDrawnDirectly() {
        QVERIFY(!SceneLayers::worthLayers(everyKind()));
        QVERIFY(SceneLayers::worthLayers(largeDocument()));
        QList<Annotation> texts;
        for (int i = 0; i < 40; ++i) texts << make(AnnotationKind::text, {10.0 * i, 10}, {10.0 * i + 80, 40});
        QVERIFY(SceneLayers::worthLayers(texts));  // laying out text costs more
        QVERIFY(SceneLayers::worthLayers({stroke(AnnotationKind::pen, wave({0, 0}, 800, 20, 40000))}));
    }

    void splitKeepsTheOrder() {
        const QList<Annotation> list = everyKind();
        const LayeredCanvas::Split s = LayeredCanvas::split(list, list[3].id);
        QCOMPARE(s.index, 3);
        QCOMPARE(s.below, list.mid(0, 3));
        QCOMPARE(s.above, list.mid(4));
        const LayeredCanvas::Split none = LayeredCanvas::split(list, QUuid::createUuid());
        QCOMPARE(none.index, -1);
        QCOMPARE(none.below, list);
        QVERIFY(none.above.isEmpty());
    }

    // A layer is drawn in bands of rows side by side: it is the picture one
    // painter gives.
    void layerInBandsMatchesDirectPaint() {
        auto m = modelWith(*m_fx, sampleImage(900, 560), largeDocument());
        SceneLayerContent content;
        content.annotations = m->annotations();
        content.withImage = true;
        content.scale = 1.5;
        content.frame = m->imageRect();
        content.pixelRatio = 2;
        // A part of the canvas away from its corner, as a layer of the part
        // in view is.
        const QRect canvas(QPoint(0, 0), (m->imageRect().size() * 3).toSize());
        const QRect area = canvas.adjusted(150, 120, 0, 0);
        QImage layer = SceneLayers::render(content, area, {m->image(), m->imageSize(), m->redactions().patches()});
        QVERIFY(!layer.isNull());
        QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
        QPainter p(&out);
        p.drawImage(0, 0, layer);
        p.end();
        const QImage direct = paint(*m, nullptr);
        samePicture(out.convertToFormat(QImage::Format_ARGB32), direct.copy(area), "a layer");
    }

    // So is the export of a large document, at the capture's density.
    void exportInBandsMatchesOnePainter() {
        auto m = modelWith(*m_fx, sampleImage(900, 560, 2), largeDocument());
        const QImage banded = exportOf(*m, 2);
        QImage one(banded.size(), QImage::Format_ARGB32_Premultiplied);
        one.setDevicePixelRatio(2);
        one.fill(Qt::transparent);
        QPainter p(&one);
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = m->imageRect();
        scene.exporting = true;
        CanvasRenderer::paint(p, scene);
        p.end();
        samePicture(banded, one.convertToFormat(QImage::Format_ARGB32), "the export");
    }

    // Whichever annotation is edited (none, one in the middle with a shadow,
    // a highlighter under others, a text being typed), the layered picture
    // is the direct one; once its layers are ready, painting renders none.
    void layeredPaintMatchesDirectPaint_data() {
        QTest::addColumn<int>("edited");
        QTest::addColumn<bool>("typing");
        const QList<Annotation> list = largeDocument();
        auto indexOf = [&](AnnotationKind kind) {
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (list[i].kind == kind) return int(i);
            }
            return -1;
        };
        QTest::newRow("nothing edited") << -1 << false;
        QTest::newRow("a shadowed rectangle") << indexOf(AnnotationKind::rectangle) << false;
        QTest::newRow("a highlighter below others") << indexOf(AnnotationKind::highlighter) << false;
        QTest::newRow("a text being typed") << indexOf(AnnotationKind::text) << true;
    }

    void layeredPaintMatchesDirectPaint() {
        QFETCH(int, edited);
        QFETCH(bool, typing);
        auto m = modelWith(*m_fx, sampleImage(900, 560), largeDocument());
        std::optional<QUuid> editing;
        if (edited >= 0) {
            m->annotationList().setSelectedID(m->annotations()[edited].id);
            if (typing) editing = m->annotations()[edited].id;
        }
        const QImage direct = paint(*m, nullptr, editing);
        CanvasCaches caches;
        paint(*m, &caches, editing);
        waitForLayers(caches);
        const int rendered = caches.layers.renders();
        QVERIFY(rendered >= 1);
        samePicture(paint(*m, &caches, editing), direct, "with layers");
        QVERIFY(!caches.layers.pending());
        QCOMPARE(caches.layers.renders(), rendered);
    }

    // Dragging the selected annotation and restyling it redraw only it: no
    // layer is rendered again, and every paint shows the document as it is.
    void editingOneAnnotationRendersNoLayer() {
        auto m = modelWith(*m_fx, sampleImage(900, 560), largeDocument());
        m->annotationList().setSelectedID(m->annotations()[200].id);
        CanvasCaches caches;
        paint(*m, &caches);
        waitForLayers(caches);
        const int rendered = caches.layers.renders();
        for (int step = 0; step < 5; ++step) {
            m->annotationList().updateSelected([](Annotation &a) { a.translate(7, 3); });
            paint(*m, &caches);
            QVERIFY(!caches.layers.pending());
        }
        m->annotationList().updateSelected([](Annotation &a) { a.style.color = RGBAColor{1, 0, 0, 1}; });
        samePicture(paint(*m, &caches), paint(*m, nullptr), "after the edits");
        QVERIFY(!caches.layers.pending());
        QCOMPARE(caches.layers.renders(), rendered);
    }

    // Selecting another annotation, adding one and deleting the selected
    // one: the very next paint, before any new layer is ready, already shows
    // the document as it is, from the layers last used.
    void changesShowAtOnceFromTheLastLayers() {
        auto m = modelWith(*m_fx, sampleImage(900, 560), largeDocument());
        m->annotationList().setSelectedID(m->annotations()[100].id);
        CanvasCaches caches;
        paint(*m, &caches);
        waitForLayers(caches);
        paint(*m, &caches);  // as the canvas repaints when they are ready
        QCOMPARE(caches.layers.split(), std::optional<QUuid>(m->annotations()[100].id));

        m->annotationList().setSelectedID(m->annotations()[300].id);
        samePicture(paint(*m, &caches), paint(*m, nullptr), "another selected");
        QVERIFY(caches.layers.pending());
        QCOMPARE(caches.layers.split(), std::optional<QUuid>(m->annotations()[100].id));
        waitForLayers(caches);
        samePicture(paint(*m, &caches), paint(*m, nullptr), "its layers ready");
        QCOMPARE(caches.layers.split(), std::optional<QUuid>(m->annotations()[300].id));

        m->annotationList().setSelectedID(std::nullopt);
        Annotation added = make(AnnotationKind::ellipse, {100, 100}, {300, 260});
        added.style.color = RGBAColor{1, 0.4, 0, 1};
        m->annotationList().add(added);
        samePicture(paint(*m, &caches), paint(*m, nullptr), "one added");
        waitForLayers(caches);

        m->annotationList().setSelectedID(m->annotations()[250].id);
        paint(*m, &caches);
        waitForLayers(caches);
        paint(*m, &caches);
        m->annotationList().deleteSelected();
        samePicture(paint(*m, &caches), paint(*m, nullptr), "the selected one deleted");
    }

    // Layers dropped while a render is under way: the render stops at its
    // next annotation and its result is never delivered.
    void layersGoneWhileRendering() {
        auto m = modelWith(*m_fx, sampleImage(900, 560), largeDocument());
        auto caches = std::make_unique<CanvasCaches>();
        bool delivered = false;
        caches->layers.setOnReady([&] { delivered = true; });
        paint(*m, caches.get());
        QVERIFY(caches->layers.pending());
        caches.reset();
        bool later = false;
        QMetaObject::invokeMethod(
            this, [&] { later = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(later);
        QVERIFY(!delivered);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestSceneLayers)
#include "tst_scene_layers.moc"
