// Saved edits at the bounds the reader accepts open in the editor's canvas
// quickly, and the main thread answers throughout: the file is read, the
// model built and the canvas painted until it shows every annotation, as
// opening a capture for annotation does. A large document's annotations are
// drawn together in the background into layers the canvas copies (before
// that, 10,000 arrows took 14 to 46 s of the main thread here and 10,000
// texts 3 to 12 s; before the ordered eviction of the canvas's images,
// 10,000 arrows took minutes; a pen stroke of 100,000 points took seconds
// per paint when Qt stroked it as one shape).
//
// The bound tells a freeze from a healthy open: 20 times 3 s (4 s in the
// sanitizer build), what an open of a file at the limits took here with the
// machine loaded 3 to 4 times over. The main thread may be late by at most
// that healthy open time at any moment (a freeze was the whole open).

#include "testing/CanvasPictures.h"

#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorEdits.h"
#include "editor/model/SceneLayers.h"
#include "testing/MainThreadPing.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace CanvasPictures;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr qint64 kHealthyOpenMs = kSanitized ? 4000 : 3000;
constexpr qint64 kFreezeMs = 20 * kHealthyOpenMs;

const QSize kImage(1600, 1000);

// A hand's scribble: two points a step apart, turning a little each time,
// kept inside the image.
QList<QPointF> scribble(quint32 seed, int count) {
    QRandomGenerator random(seed);
    QList<QPointF> points;
    points.reserve(count);
    QPointF at(random.bounded(kImage.width()), random.bounded(kImage.height()));
    double heading = random.bounded(6.28);
    for (int i = 0; i < count; ++i) {
        heading += (random.generateDouble() - 0.5) * 0.6;
        at += QPointF(2 * std::cos(heading), 2 * std::sin(heading));
        if (at.x() < 0 || at.x() > kImage.width() || at.y() < 0 || at.y() > kImage.height()) heading += 3.14;
        at.setX(std::clamp(at.x(), 0.0, double(kImage.width())));
        at.setY(std::clamp(at.y(), 0.0, double(kImage.height())));
        // Tenths of a point, as a hand's input is: the file stays within its
        // size bound.
        points.append(QPointF(std::round(at.x() * 10) / 10, std::round(at.y() * 10) / 10));
    }
    return points;
}

QByteArray hostileFile(int arrows, int strokes, int points, int texts) {
    QRandomGenerator random(7);
    auto anywhere = [&] { return QPointF(random.bounded(kImage.width()), random.bounded(kImage.height())); };
    EditorEdits edits;
    edits.imageSize = kImage;
    for (int i = 0; i < arrows; ++i) edits.annotations << make(AnnotationKind::arrow, anywhere(), anywhere());
    for (int i = 0; i < strokes; ++i) edits.annotations << stroke(AnnotationKind::pen, scribble(quint32(i), points));
    for (int i = 0; i < texts; ++i) {
        const QPointF at = anywhere();
        Annotation text = make(AnnotationKind::text, at, at + QPointF(220, 60));
        text.text = QStringLiteral("Note %1 about this part of the capture").arg(i);
        edits.annotations << text;
    }
    return edits.encode().value_or(QByteArray());
}

}  // namespace

class TestHostileEdits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithoutFreezing_data() {
        QTest::addColumn<int>("arrows");
        QTest::addColumn<int>("strokes");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("texts");
        QTest::addColumn<bool>("simplified");
        QTest::newRow("10,000 arrows") << 10000 << 0 << 0 << 0 << false;
        QTest::newRow("one stroke of 100,000 points") << 0 << 1 << 100000 << 0 << true;
        QTest::newRow("5 strokes of 100,000 points") << 0 << 5 << 100000 << 0 << true;
        QTest::newRow("10,000 texts") << 0 << 0 << 0 << 10000 << false;
        QTest::newRow("a real document") << 40 << 10 << 400 << 20 << false;
    }

    void opensWithoutFreezing() {
        QFETCH(int, arrows);
        QFETCH(int, strokes);
        QFETCH(int, points);
        QFETCH(int, texts);
        QFETCH(bool, simplified);
        const QByteArray file = hostileFile(arrows, strokes, points, texts);
        QVERIFY(!file.isEmpty());
        QVERIFY(file.size() <= EditorEdits::Limits::kMaxBytes);
        EditorFixture fx;

        QElapsedTimer timer;
        timer.start();
        EditorEdits::Refusal refusal = EditorEdits::Refusal::none;
        bool wasSimplified = false;
        auto edits = EditorEdits::decode(file, &refusal, &wasSimplified);
        QVERIFY2(edits, "inside the old bounds: still opens");
        QCOMPARE(wasSimplified, simplified);
        qsizetype total = 0;
        for (const Annotation &a : edits->annotations) {
            QVERIFY(a.points.size() <= EditorEdits::Limits::kMaxDrawnStrokePoints);
            total += a.points.size();
        }
        QVERIFY(total <= EditorEdits::Limits::kMaxDrawnDocumentPoints);
        QCOMPARE(edits->annotations.size(), qsizetype(arrows + strokes + texts));

        // What runs on the main thread from here on (the file is read on a
        // loader thread in the app) must leave it answering.
        const qint64 decoded = timer.elapsed();
        MainThreadPing ping;
        ping.watchStalls(int(kHealthyOpenMs));
        auto model = fx.model(QImage(kImage, QImage::Format_RGB32), std::move(*edits));
        const bool layered = SceneLayers::worthLayers(model->annotations());
        EditorCanvas canvas(*model);
        QSignalSpy ready(&canvas, &EditorCanvas::layersReady);
        canvas.resize(1280, 800);
        const qint64 built = timer.elapsed();
        canvas.grab();  // the first paint: the layers are started
        const qint64 firstPaint = timer.elapsed();
        if (layered) QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= 1, kFreezeMs);
        canvas.grab();  // every annotation shown
        const qint64 opened = timer.elapsed();
        const QByteArray row = QTest::currentDataTag();
        QVERIFY(ping.settle());
        qInfo(
            "%s: opened and painted in %lld ms (read %lld, model %lld, first paint %lld, shown %lld); main "
            "thread late by %lld ms at most",
            row.constData(), opened, decoded, built - decoded, firstPaint - built, opened - firstPaint,
            ping.longestLatenessMs());
        QVERIFY2(opened < kFreezeMs, qPrintable(QStringLiteral("%1 ms").arg(opened)));
        QVERIFY2(ping.longestLatenessMs() < kHealthyOpenMs, qPrintable(ping.stalls()));

        // Later paints copy the layers (or the kept images): each stays well
        // within the time of an open.
        timer.restart();
        canvas.grab();
        const qint64 repaint = timer.elapsed();
        qInfo("%s: a repaint in %lld ms", row.constData(), repaint);
        QVERIFY2(repaint < kFreezeMs / 2, qPrintable(QStringLiteral("%1 ms").arg(repaint)));

        // One annotation selected and dragged: once its layers are ready, a
        // step of the drag repaints only it.
        const qsizetype readyBefore = ready.count();
        const qsizetype middle = model->annotations().size() / 2;
        model->annotationList().setSelectedID(model->annotations()[middle].id);
        canvas.grab();
        // Its layers: the annotations below it, and those above it.
        const int layers = middle + 1 < model->annotations().size() ? 2 : 1;
        if (layered) QTRY_VERIFY_WITH_TIMEOUT(ready.count() >= readyBefore + layers, kFreezeMs);
        canvas.grab();
        timer.restart();
        for (int step = 0; step < 5; ++step) {
            model->annotationList().updateSelected([](Annotation &a) { a.translate(4, 2); });
            canvas.grab();
        }
        const qint64 drag = timer.elapsed() / 5;
        qInfo("%s: a step of a drag repainted in %lld ms", row.constData(), drag);
        QVERIFY2(drag < kFreezeMs / 2, qPrintable(QStringLiteral("%1 ms").arg(drag)));
    }

    // A simplified stroke keeps to its original within the tolerance it was
    // given, and one that fits is left alone.
    void straightenedStrokeKeepsItsShape() {
        const QList<QPointF> points = scribble(3, 5000);
        const QList<QPointF> kept = straightenedStroke(points, 1.0);
        QVERIFY(kept.size() < points.size());
        QCOMPARE(kept.first(), points.first());
        QCOMPARE(kept.last(), points.last());
        // Every original point lies within the tolerance of the kept line
        // between the kept points around it (a subsequence of the original).
        qsizetype k = 0;
        for (const QPointF &p : points) {
            if (k + 1 < kept.size() && p == kept[k + 1]) ++k;
            if (k + 1 >= kept.size()) break;
            const QPointF a = kept[k], d = kept[k + 1] - a, v = p - a;
            const double length2 = d.x() * d.x() + d.y() * d.y();
            const double t = length2 > 0 ? std::clamp((v.x() * d.x() + v.y() * d.y()) / length2, 0.0, 1.0) : 0;
            const QPointF off = v - t * d;
            QVERIFY(std::hypot(off.x(), off.y()) <= 1.0 + 1e-9);
        }
        const QList<QPointF> line{{0, 0}, {10, 0}, {20, 0.1}, {30, 0}};
        QCOMPARE(straightenedStroke(line, 0.25), (QList<QPointF>{{0, 0}, {30, 0}}));
        QCOMPARE(straightenedStroke(line, 0.01), line);

        QList<Annotation> small{stroke(AnnotationKind::pen, scribble(4, 300))};
        const QList<Annotation> before = small;
        QVERIFY(!fitStrokesToDrawnLimits(small));
        QCOMPARE(small, before);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestHostileEdits)
#include "tst_hostile_edits.moc"
