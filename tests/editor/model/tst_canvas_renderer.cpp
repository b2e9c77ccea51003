#include "testing/EditorFixture.h"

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

Q_DECLARE_METATYPE(Annotation)

namespace {

const QString kFont = QStringLiteral("DejaVu Sans");

// A capture-like picture: a title bar and lines of text on a flat ground.
QImage sampleImage(int w, int h, double scale = 1) {
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.fillRect(QRectF(0, 0, w, h), QColor(228, 234, 244));
    p.fillRect(QRectF(0, 0, w, 28), QColor(60, 70, 90));
    p.setPen(Qt::black);
    QFont f(kFont);
    f.setPixelSize(14);
    p.setFont(f);
    for (int y = 50; y < h; y += 22) {
        p.drawText(QPointF(16, y), QStringLiteral("Account 4411-2093-7781  balance 12,480.00  due 2024-06-01"));
    }
    return image;
}

QImage filled(int w, int h, QColor color, double scale = 1) {
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(color);
    return image;
}

Annotation make(AnnotationKind kind, QPointF start, QPointF end) {
    Annotation a = Annotation::make(kind, start, end, ToolStyle{});
    a.fontName = kFont;
    return a;
}

Annotation stroke(AnnotationKind kind, const QList<QPointF> &points) {
    Annotation a = make(kind, {}, {});
    a.points = points;
    return a;
}

QList<QPointF> wave(QPointF origin, double width, double amplitude, int n = 40) {
    QList<QPointF> points;
    for (int i = 0; i <= n; ++i) {
        points << origin + QPointF(width * i / n, amplitude * std::sin(i * 0.35));
    }
    return points;
}

// One of every kind, spread over a 900 × 560 image.
QList<Annotation> everyKind() {
    QList<Annotation> list;
    Annotation spotlight = make(AnnotationKind::spotlight, {480, 330}, {860, 420});
    spotlight.opacity = 0.35;
    spotlight.cornerRadius = 12;
    list << spotlight;
    Annotation arrow = make(AnnotationKind::arrow, {40, 80}, {220, 150});
    list << arrow;
    Annotation line = make(AnnotationKind::line, {40, 190}, {220, 190});
    line.color = RGBAColor{0.1, 0.5, 0.9, 1};
    line.strokeWidth = 6;
    list << line;
    Annotation rect = make(AnnotationKind::rectangle, {260, 60}, {420, 160});
    rect.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 4, 6, 10};
    list << rect;
    Annotation filledRect = make(AnnotationKind::rectangle, {440, 60}, {560, 160});
    filledRect.filled = true;
    filledRect.fill = RGBAColor{1, 0.85, 0.2, 1};
    filledRect.opacity = 0.8;
    list << filledRect;
    Annotation ellipse = make(AnnotationKind::ellipse, {590, 60}, {740, 160});
    ellipse.color = RGBAColor{0.2, 0.7, 0.3, 1};
    list << ellipse;
    Annotation pen = stroke(AnnotationKind::pen, wave({40, 260}, 200, 20));
    pen.color = RGBAColor{0.5, 0.2, 0.8, 1};
    list << pen;
    Annotation highlighter = stroke(AnnotationKind::highlighter, {{16, 297}, {400, 297}});
    highlighter.color = RGBAColor{1, 0.9, 0, 1};
    list << highlighter;
    Annotation text = make(AnnotationKind::text, {280, 200}, {280, 200});
    text.text = QStringLiteral("Check this total\nbefore Friday");
    text.fontSize = 24;
    text.color = RGBAColor{1, 1, 1, 1};
    text.textBackground = RGBAColor{0.85, 0.1, 0.2, 1};
    list << text;
    Annotation plain = make(AnnotationKind::text, {560, 200}, {560, 200});
    plain.fontSize = 20;
    plain.bold = false;
    list << plain;  // empty: shows the word "Text"
    for (int i = 1; i <= 3; ++i) {
        Annotation counter = make(AnnotationKind::counter, {760.0, 40.0 + 60 * i}, {800.0, 80.0 + 60 * i});
        counter.number = i == 3 ? 12 : i;
        list << counter;
    }
    Annotation blur = make(AnnotationKind::blur, {40, 360}, {420, 420});
    list << blur;
    Annotation pixelate = make(AnnotationKind::pixelate, {40, 450}, {420, 530});
    pixelate.blurStrength = 8;
    list << pixelate;
    return list;
}

QImage exportOf(const EditorModel &m, double scale = 1) {
    return CanvasRenderer::renderImage(m, m.cropRect().value_or(m.imageRect()), scale)
        .convertToFormat(QImage::Format_ARGB32);
}

bool near(QRgb a, QColor b, int tolerance = 3) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance && std::abs(qAlpha(a) - b.alpha()) <= tolerance;
}

QString describe(QRgb c) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

#define VERIFY_PIXEL(image, x, y, color)             \
    QVERIFY2(near((image).pixel((x), (y)), (color)), \
             qPrintable(QStringLiteral("pixel (%1, %2) is ").arg(x).arg(y) + describe((image).pixel((x), (y)))))

// Pixels of `image` in `area` that are close to `color`.
int countNear(const QImage &image, const QRect &area, QColor color, int tolerance = 40) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += near(image.pixel(x, y), color, tolerance);
    }
    return n;
}

// The bounding box of the pixels of `area` close to `color`.
QRect boxOf(const QImage &image, const QRect &area, QColor color, int tolerance = 40) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixel(x, y), color, tolerance)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

}  // namespace

class TestCanvasRenderer : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

    std::unique_ptr<EditorModel> modelWith(QImage image, const QList<Annotation> &annotations) {
        auto m = m_fx->model(std::move(image));
        for (const Annotation &a : annotations) m->add(a);
        m->setSelectedID(std::nullopt);
        m->prepareRedactionsForExport();
        m_fx->log().take();
        return m;
    }

    // The canvas as the window shows it, at `scale` view points per point.
    QImage view(const EditorModel &m, double scale, const CanvasScene &state = {}) {
        CanvasScene scene = state;
        scene.model = &m;
        scene.scale = scale;
        scene.frame = CanvasRenderer::viewRect(m, false);
        const QSizeF size = scene.frame.size() * scale;
        QImage out(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        out.fill(QColor(40, 40, 40));
        QPainter p(&out);
        CanvasRenderer::paint(p, scene);
        return out;
    }

private Q_SLOTS:
    void init() { m_fx = std::make_unique<EditorFixture>(); }

    // ---- each kind, checked by pixels computed from its geometry

    void rectangleEdges_data() {
        QTest::addColumn<bool>("isFilled");
        QTest::newRow("outline") << false;
        QTest::newRow("filled at half opacity") << true;
    }
    void rectangleEdges() {
        QFETCH(bool, isFilled);
        Annotation r = make(AnnotationKind::rectangle, {50, 40}, {150, 110});
        r.strokeWidth = 6;
        r.cornerRadius = 0;
        r.color = RGBAColor{1, 0, 0, 1};
        if (isFilled) {
            r.filled = true;
            r.fill = RGBAColor{0, 0, 1, 1};
            r.opacity = 0.5;
        }
        auto m = modelWith(filled(200, 150, Qt::white), {r});
        const QImage out = exportOf(*m);
        // The stroke is centred on the edges, 3 points to either side; its
        // outer half lies over the white image.
        const QColor edge = isFilled ? QColor(255, 127, 127) : QColor(255, 0, 0);
        for (const QPoint p : {QPoint(100, 38), QPoint(48, 75), QPoint(151, 75), QPoint(100, 111), QPoint(48, 38)}) {
            VERIFY_PIXEL(out, p.x(), p.y(), edge);
        }
        if (!isFilled) VERIFY_PIXEL(out, 100, 41, edge);
        for (const QPoint p : {QPoint(100, 35), QPoint(45, 75), QPoint(154, 75), QPoint(100, 114)}) {
            VERIFY_PIXEL(out, p.x(), p.y(), QColor(Qt::white));
        }
        VERIFY_PIXEL(out, 100, 75, isFilled ? QColor(127, 127, 255) : QColor(Qt::white));
    }

    void arrowHeads_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<double>("length");
        QTest::newRow("width 2: 16-point heads") << 2.0 << QPointF(40, 100) << QPointF(160, 100) << 16.0;
        QTest::newRow("width 6: 24-point heads") << 6.0 << QPointF(40, 100) << QPointF(160, 100) << 24.0;
        QTest::newRow("pointing down-left") << 3.0 << QPointF(170, 30) << QPointF(60, 140) << 16.0;
    }
    void arrowHeads() {
        QFETCH(double, width);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(double, length);
        Annotation a = make(AnnotationKind::arrow, start, end);
        a.strokeWidth = width;
        a.color = RGBAColor{1, 0, 0, 1};
        const AnnotationPainter::ArrowHead head = AnnotationPainter::arrowHead(a);
        QCOMPARE(head.length, length);

        // Each head stroke is `length` long and makes 30° with the shaft,
        // one on either side.
        const QPointF back = start - end;
        double sides = 1;
        for (const QPointF h : {head.h1, head.h2}) {
            const QPointF d = h - end;
            QVERIFY(std::abs(std::hypot(d.x(), d.y()) - length) < 1e-9);
            const double cosine = (d.x() * back.x() + d.y() * back.y()) / (length * std::hypot(back.x(), back.y()));
            QVERIFY(std::abs(std::acos(cosine) - M_PI / 6) < 1e-9);
            sides *= d.x() * back.y() - d.y() * back.x();
        }
        QVERIFY(sides < 0);

        auto m = modelWith(filled(200, 200, Qt::white), {a});
        const QImage out = exportOf(*m);
        // The pixel that holds point p.
        auto ink = [&out](QPointF p) {
            const QRgb c = out.pixel(int(std::floor(p.x())), int(std::floor(p.y())));
            return qRed(c) > 200 && qGreen(c) < 110;
        };
        auto pixelAt = [](QPointF p) { return p; };
        QVERIFY(ink(pixelAt((start + end) / 2)));
        for (const QPointF h : {head.h1, head.h2}) {
            for (double t : {0.2, 0.5, 0.9}) QVERIFY(ink(pixelAt(end + (h - end) * t)));
            // Nothing past the head's end, beyond its round cap.
            const QPointF unit = (h - end) / length;
            QVERIFY(!ink(pixelAt(end + unit * (length + width / 2 + 2))));
        }
    }

    void counterShowsItsNumber() {
        Annotation one = make(AnnotationKind::counter, {30, 60}, {70, 100});
        one.number = 1;
        Annotation twelve = make(AnnotationKind::counter, {100, 60}, {140, 100});
        twelve.number = 12;
        for (Annotation *c : {&one, &twelve}) {
            c->color = RGBAColor{0, 0, 1, 1};
            c->opacity = 0.2;  // counters ignore it
        }
        auto m = modelWith(filled(200, 160, QColor(128, 128, 128)), {one, twelve});
        const QImage out = exportOf(*m);
        VERIFY_PIXEL(out, 103, 80, QColor(0, 0, 255));  // the fill, at full colour alpha
        QVERIFY(qRed(out.pixel(120, 60)) > 180);        // the white ring on the circle's edge

        // The number: white, centred, 0.52 of the circle's height.
        const QRect numberBox = boxOf(out, QRect(101, 61, 38, 38), Qt::white, 12);
        const QRect oneBox = boxOf(out, QRect(31, 61, 38, 38), Qt::white, 12);
        QVERIFY(!numberBox.isEmpty() && !oneBox.isEmpty());
        QVERIFY2(
            std::abs(numberBox.center().x() + 0.5 - 120) <= 2.5 && std::abs(numberBox.center().y() + 0.5 - 80) <= 2.5,
            qPrintable(QStringLiteral("%1,%2").arg(numberBox.center().x()).arg(numberBox.center().y())));
        QVERIFY(numberBox.height() >= 12 && numberBox.height() <= 18);  // digit height of a 20.8-point font
        QVERIFY(numberBox.width() > oneBox.width() * 1.8);
    }

    void spotlightDimsOutsideItOnly() {
        Annotation s = make(AnnotationKind::spotlight, {50, 40}, {150, 110});
        s.opacity = 0.68;
        s.cornerRadius = 0;
        auto m = modelWith(filled(200, 150, Qt::white), {s});
        const QImage out = exportOf(*m);
        VERIFY_PIXEL(out, 10, 10, QColor(82, 82, 82));
        VERIFY_PIXEL(out, 100, 75, QColor(Qt::white));
        VERIFY_PIXEL(out, 60, 50, QColor(Qt::white));

        // With the crop tool the canvas shows a margin around the image; the
        // spotlight darkens the image only, the margin stays black.
        m->setTool(EditorTool::crop);
        const QImage canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        VERIFY_PIXEL(canvas, 5, 5, QColor(Qt::black));
        VERIFY_PIXEL(canvas, 120 + 10, 120 + 10, QColor(82, 82, 82));
        VERIFY_PIXEL(canvas, 120 + 100, 120 + 75, QColor(Qt::white));
    }

    void highlighterMultiplies() {
        QImage image = filled(200, 100, Qt::white);
        QPainter(&image).fillRect(0, 0, 100, 100, Qt::red);
        Annotation h = stroke(AnnotationKind::highlighter, {{10, 50}, {190, 50}});
        h.color = RGBAColor{1, 1, 0, 1};
        h.opacity = 0.1;  // no effect: the colour's alpha × 0.4 is
        h.strokeWidth = 4;
        auto m = modelWith(image, {h});
        const QImage out = exportOf(*m);
        VERIFY_PIXEL(out, 150, 50, QColor(255, 255, 153));
        VERIFY_PIXEL(out, 50, 50, QColor(255, 0, 0));  // yellow multiplied into red stays red
        // Drawn 14 wide although its width is 4.
        VERIFY_PIXEL(out, 150, 44, QColor(255, 255, 153));
        VERIFY_PIXEL(out, 150, 41, QColor(Qt::white));
    }

    void textIsDrawnInItsFittedBox() {
        auto m = m_fx->model(filled(900, 400, Qt::white));
        Annotation t = make(AnnotationKind::text, {40, 40}, {40, 40});
        t.text = QStringLiteral(
            "A caption long enough to wrap onto a few lines inside its fitted box, drawn "
            "with the same layout that measured it");
        t.color = RGBAColor{0, 0, 0, 1};
        t.fontSize = 24;
        m->add(t);
        Annotation empty = make(AnnotationKind::text, {40, 300}, {40, 300});
        empty.color = RGBAColor{0, 0, 0, 1};
        m->add(empty);
        m->setSelectedID(std::nullopt);
        const Annotation fitted = m->annotations()[0];
        const QRectF box = fitted.boundingRect();
        QVERIFY(box.width() == 720);  // the widest box: the text wraps

        const QImage out = exportOf(*m);
        const QRect ink = boxOf(out, QRect(0, 0, 900, 290), Qt::black, 100);
        const double inset = AnnotationPainter::textInset(fitted);
        QVERIFY(box.adjusted(inset - 4, 0, -inset + 4, 0).contains(ink));
        QVERIFY(std::abs(ink.center().x() - box.center().x()) < 4);
        QVERIFY(ink.height() > 2.5 * 24);  // three lines
        // An empty text shows the word "Text".
        QVERIFY(countNear(out, QRect(40, 300, 200, 60), Qt::black, 100) > 50);

        // While it is typed in its box, the canvas leaves it to the box.
        CanvasScene editing;
        editing.editingTextID = fitted.id;
        const QImage canvas = view(*m, 1, editing).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(countNear(canvas, QRect(0, 0, 900, 290), Qt::black, 100), 0);
    }

    void textBackgroundUnderTheText() {
        Annotation t = make(AnnotationKind::text, {20, 20}, {220, 80});
        t.text = QStringLiteral("Hi");
        t.textBackground = RGBAColor{0, 0.5, 0, 1};
        t.opacity = 0.5;
        auto m = modelWith(filled(240, 100, Qt::white), {t});
        const QImage out = exportOf(*m);
        VERIFY_PIXEL(out, 30, 50, QColor(127, 191, 127));  // background alpha × opacity
        VERIFY_PIXEL(out, 20, 20, QColor(Qt::white));      // its rounded corner
        QCOMPARE(AnnotationPainter::textBackgroundRadius(m->annotations()[0]), 9.6);
    }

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
        m->setSelectedID(m->annotations()[0].id);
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
        m->setPendingCrop(QRectF(100, 100, 61, 61));
        QImage canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        const QPoint third = (origin + QPointF(100 + 61.0 / 3, 130)).toPoint();
        QVERIFY(qRed(canvas.pixel(third)) > qRed(canvas.pixel(third + QPoint(4, 0))) + 10);
        m->setPendingCrop(QRectF(100, 50, 50, 200));
        canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        const QPoint noThird = (origin + QPointF(100 + 50.0 / 3, 150)).toPoint();
        QCOMPARE(qRed(canvas.pixel(noThird)), qRed(canvas.pixel(noThird + QPoint(3, 0))));
        // Dimmed outside the crop: 0.55 black over the image.
        VERIFY_PIXEL(canvas, 120 + 20, 120 + 150, QColor(27, 27, 27));
        VERIFY_PIXEL(canvas, 120 + 125, 120 + 150, QColor(60, 60, 60));

        // The size label 10 below the crop, its text white on a dark plate.
        m->setPendingCrop(QRectF(100, 40, 200, 100));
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
        m->setPendingCrop(QRectF(100, 300, 200, 120));
        canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        // Inside the crop's side borders, above the bottom handles (the canvas ends at 540).
        const QRect pushed = boxOf(canvas, QRect(120 + 110, 470, 180, 63), Qt::white, 30);
        QVERIFY2(pushed.top() > 540 - 30 && pushed.bottom() >= 540 - 4 - 4 - 8,
                 qPrintable(QStringLiteral("%1..%2").arg(pushed.top()).arg(pushed.bottom())));
    }

    // ---- the export

    void exportKeepsAlphaAndPadsBlack() {
        QImage image = filled(100, 80, Qt::transparent);
        QPainter(&image).fillRect(10, 10, 20, 20, Qt::green);
        auto m = modelWith(image, {make(AnnotationKind::arrow, {60, 20}, {90, 20})});
        m->setTool(EditorTool::crop);
        m->setPendingCrop(QRectF(0, 0, 150, 80));
        const QImage out = EditorExport::renderImage(*m).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(m->tool(), EditorTool::select);
        QCOMPARE(out.size(), QSize(150, 80));
        QCOMPARE(qAlpha(out.pixel(50, 60)), 0);  // transparent stays transparent
        VERIFY_PIXEL(out, 20, 20, QColor(Qt::green));
        VERIFY_PIXEL(out, 120, 40, QColor(Qt::black));  // past the image's right edge
        QVERIFY(m_fx->log().contains(QStringLiteral("committing un-applied crop selection before export")));
    }

    void exportAtTheSourceDensity() {
        const QImage source = sampleImage(300, 200, 2);
        auto m = modelWith(source, {});
        // Without edits, the image itself.
        QCOMPARE(EditorExport::renderImage(*m).cacheKey(), source.cacheKey());
        QCOMPARE(m_fx->log().take(), QStringList{QString::fromUtf8("no edits — exporting original 300×200pt")});

        Annotation arrow = make(AnnotationKind::arrow, {20, 20}, {60, 40});
        m->add(arrow);
        const QImage out = EditorExport::renderImage(*m);
        QCOMPARE(out.size(), QSize(600, 400));
        QCOMPARE(out.devicePixelRatio(), 2.0);
        QVERIFY(m_fx->log().take().contains(
            QString::fromUtf8("render 1 annotations, crop none, target 300×200pt @2.0x → 300×200pt / 600×400px")));
        // Every pixel away from the arrow is the source's, one to one.
        const QRect painted = (CanvasGeometry::paintedBounds(arrow, {300, 200}).toAlignedRect().adjusted(-1, -1, 1, 1));
        const QImage a = out.convertToFormat(QImage::Format_ARGB32), b = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 600; ++x) {
                if (painted.contains(x / 2, y / 2)) continue;
                if (a.pixel(x, y) != b.pixel(x, y)) QFAIL(qPrintable(QStringLiteral("(%1, %2) differs").arg(x).arg(y)));
            }
        }

        // A crop of 100 × 50 points exports 200 × 100 pixels.
        m->setTool(EditorTool::crop);
        m->setPendingCrop(QRectF(50, 50, 100, 50));
        QCOMPARE(EditorExport::renderImage(*m).size(), QSize(200, 100));
    }

    void tallImagesAreDrawnInStrips() {
        using CanvasGeometry::ImageStrip;
        const QSizeF size(1000, 3000);
        const QList<ImageStrip> all = CanvasGeometry::imageStrips(9000, size, QRectF(QPointF(0, 0), size));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0], (ImageStrip{0, 4096, QRectF(0, 0, 1000, 4096 / 3.0)}));
        QCOMPARE(all[1], (ImageStrip{4096, 4096, QRectF(0, 4096 / 3.0, 1000, 4096 / 3.0)}));
        QCOMPARE(all[2], (ImageStrip{8192, 808, QRectF(0, 8192 / 3.0, 1000, 808 / 3.0)}));
        QCOMPARE(CanvasGeometry::imageStrips(9000, size, QRectF(0, 0, 1000, 1000)), QList<ImageStrip>{all[0]});
        QCOMPARE(CanvasGeometry::imageStrips(4096, size, QRectF(0, 2000, 10, 10)).size(), 1);
        QVERIFY(CanvasGeometry::imageStrips(0, size, QRectF(0, 0, 10, 10)).isEmpty());

        // Drawn: each strip lands where it belongs.
        QImage tall(300, 9000, QImage::Format_ARGB32_Premultiplied);
        tall.fill(Qt::red);
        QPainter p(&tall);
        p.fillRect(0, 4096, 300, 4096, Qt::green);
        p.fillRect(0, 8192, 300, 808, Qt::blue);
        p.end();
        tall.setDevicePixelRatio(3);
        auto m = modelWith(tall, {});
        m->setTool(EditorTool::crop);
        m->setPendingCrop(QRectF(0, 1300, 100, 1500));
        QVERIFY(m->applyCrop());
        const QImage out = EditorExport::renderImage(*m).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(out.size(), QSize(300, 4500));
        VERIFY_PIXEL(out, 150, 0, QColor(Qt::red));
        VERIFY_PIXEL(out, 150, 4096 - 3900 + 10, QColor(Qt::green));
        VERIFY_PIXEL(out, 150, 8192 - 3900 + 10, QColor(Qt::blue));
    }

    // Repainting part of the canvas draws that part as a whole paint does,
    // also where only some segments of a long stroke reach into it.
    void partialRepaintMatchesWholePaint() {
        Annotation pen = stroke(AnnotationKind::pen, wave({20, 100}, 800, 60, 400));
        pen.strokeWidth = 9;
        pen.color = RGBAColor{0.1, 0.3, 0.9, 0.7};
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
    // seen unchanged a second time.
    void cachedPaintMatchesDirectPaint() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        CanvasScene scene;
        scene.model = m.get();
        scene.scale = 1.5;
        scene.frame = m->imageRect();
        auto paint = [&](CanvasCaches *caches) {
            QImage out((scene.frame.size() * 1.5 * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(2);
            out.fill(Qt::black);
            QPainter p(&out);
            CanvasRenderer::paint(p, scene, std::nullopt, caches);
            p.end();
            return out.convertToFormat(QImage::Format_ARGB32);
        };
        const QImage direct = paint(nullptr);
        CanvasCaches caches;
        paint(&caches);
        QCOMPARE(caches.annotations.renders(), 0);  // first sight: drawn directly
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

        // A change renders only the changed annotation again, on its second paint.
        m->setSelectedID(m->annotations()[1].id);
        m->updateSelected([](Annotation &a) { a.translate(5, 5); });
        paint(&caches);
        paint(&caches);
        QCOMPARE(caches.annotations.renders(), int(m->annotations().size()) - redactions + 1);
    }

    void cacheStaysWithinItsBudget() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = m->imageRect();
        CanvasCaches caches{TextLayoutCache(), AnnotationRasterCache(600 * 1024)};
        QImage out(900, 560, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 3; ++i) {
            QPainter p(&out);
            CanvasRenderer::paint(p, scene, std::nullopt, &caches);
        }
        QVERIFY(caches.annotations.renders() > 0);
        QVERIFY(caches.annotations.bytes() <= 600 * 1024);
    }

    // ---- golden images, drawn with DejaVu Sans (QUIBRA_UPDATE_GOLDENS=1 rewrites them)

    void goldenImages_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("annotations") << QStringLiteral("annotations");
        QTest::newRow("selection and crop") << QStringLiteral("chrome");
    }
    void goldenImages() {
        QFETCH(QString, name);
        QImage actual;
        if (name == QLatin1String("annotations")) {
            auto m = modelWith(sampleImage(900, 560), everyKind());
            actual = EditorExport::renderImage(*m);
        } else {
            // A selected rectangle, then the crop tool's view of the same
            // document at zoom 0.5 (its bounds are 740 × 500).
            QList<Annotation> kinds = everyKind().mid(0, 5);
            auto m = modelWith(sampleImage(500, 260), kinds);
            m->setSelectedID(m->annotations()[3].id);
            QImage sheet(500, 260 + 250, QImage::Format_ARGB32_Premultiplied);
            sheet.fill(Qt::darkGray);
            QPainter p(&sheet);
            p.drawImage(0, 0, view(*m, 1));
            m->setTool(EditorTool::crop);
            m->setPendingCrop(QRectF(100, 80, 300, 150));
            p.drawImage(QPointF(0, 260), view(*m, 0.5));
            p.end();
            actual = sheet;
        }
        actual = actual.convertToFormat(QImage::Format_ARGB32);
        const QString path = QStringLiteral(QUIBRA_FIXTURES_DIR "/editor/canvas-%1.png").arg(name);
        actual.save(EditorFixture::screenPath(QStringLiteral("golden-%1.png").arg(name)));
        if (qEnvironmentVariableIsSet("QUIBRA_UPDATE_GOLDENS")) {
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(actual.save(path, nullptr, 0));
            QSKIP("golden image written");
        }
        const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!expected.isNull(), qPrintable(path));
        QCOMPARE(actual.size(), expected.size());
        int off = 0;
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x)
                off += !near(actual.pixel(x, y), QColor::fromRgba(expected.pixel(x, y)), 24);
        }
        QVERIFY2(off <= actual.width() * actual.height() / 200, qPrintable(QString::number(off) + " pixels differ"));
    }

    // Pictures to look at: every kind, then each selected, and the crop.
    void gallery() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        QImage exported = EditorExport::renderImage(*m);
        QVERIFY(exported.save(EditorFixture::screenPath("canvas-every-kind.png")));

        QImage sheet(900 * 2, 560 * 7, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::darkGray);
        QPainter p(&sheet);
        for (qsizetype i = 0; i < m->annotations().size(); ++i) {
            m->setSelectedID(m->annotations()[i].id);
            p.drawImage(QPointF((i % 2) * 900, (i / 2) * 560), view(*m, 1));
        }
        p.end();
        QVERIFY(sheet.save(EditorFixture::screenPath("canvas-selected.png")));

        m->setSelectedID(std::nullopt);
        m->setTool(EditorTool::crop);
        m->setPendingCrop(QRectF(200, 100, 560, 340));
        CanvasScene state;
        state.activeCropHandle = CanvasGeometry::Handle::bottomRight;
        QVERIFY(view(*m, 0.8, state).save(EditorFixture::screenPath("canvas-crop.png")));
    }
};

QTEST_MAIN(TestCanvasRenderer)
#include "tst_canvas_renderer.moc"
