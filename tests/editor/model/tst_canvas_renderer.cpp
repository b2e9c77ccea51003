/*
 * Renders small documents off screen and checks the pictures against colours worked out from
 * annotation geometry, against a second way of drawing the same document, or against stored PNGs.
 * A typical test builds an image and a list of annotations, turns them into an EditorModel through
 * the fixture in m_fx, draws it with the export or with view(), and reads pixels back. An export
 * is not a pure read: it commits a pending crop and returns the tool to select, so the order of
 * setTool, setPendingCrop and renderImage matters. The fixture also holds the log that some tests
 * compare, and it is replaced before each test run.
 */
#include "testing/CanvasPictures.h"

#include "core/Brand.h"
#include "editor/model/AnnotationPainter.h"
#include "editor/model/CanvasChrome.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorExport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstring>
#include <thread>

#include "testing/AnnotationMetaType.h"

using namespace CanvasPictures;

// Drawing each kind, the export, tall images and golden images.
class TestCanvasRenderer : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

    // The qualified call is needed: this member hides the CanvasPictures function of the same
    // name, so a plain modelWith here would look up the member itself. The image comes in by value
    // so that it can be moved on without another reference to its pixels.
    std::unique_ptr<EditorModel> modelWith(QImage image, const QList<Annotation> &annotations) {
        return CanvasPictures::modelWith(*m_fx, std::move(image), annotations);
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and again for every data row, so models and
    // log lines of one row never reach the next.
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
        // With edges at x 50 and 150 and y 40 and 110, the 6-point stroke covers x 47 to 53 and
        // 147 to 153, y 37 to 43 and 107 to 113. The sample points below follow from these ranges.
        r.style.strokeWidth = 6;
        // Square corners keep the stroke under the corner sample (48, 38), which a rounded corner
        // could leave white.
        r.style.cornerRadius = 0;
        r.style.color = RGBAColor{1, 0, 0, 1};
        if (isFilled) {
            r.style.filled = true;
            r.style.fill = RGBAColor{0, 0, 1, 1};
            // Opacity applies to the stroke and the fill alike. Half-opaque red over white gives
            // (255, 127, 127), and half-opaque blue over white gives (127, 127, 255) in the
            // middle.
            r.style.opacity = 0.5;
        }
        auto m = modelWith(filled(200, 150, Qt::white), {r});
        const QImage out = exportOf(*m);
        // The stroke is centred on the edges, 3 points to either side; its
        // outer half lies over the white image.
        const QColor edge = isFilled ? QColor(255, 127, 127) : QColor(255, 0, 0);
        for (const QPoint p : {QPoint(100, 38), QPoint(48, 75), QPoint(151, 75), QPoint(100, 111), QPoint(48, 38)}) {
            VERIFY_PIXEL(out, p.x(), p.y(), edge);
        }
        // Row 41 is in the inner half of the stroke, y 40 to 43. It is checked for the outline
        // alone, where only the white image can lie beneath it.
        if (!isFilled) VERIFY_PIXEL(out, 100, 41, edge);
        // Each of these pixels leaves one whole pixel free beyond the stroke's outer edge (y 37, x
        // 47, x 153, y 113), so a stroke that is too wide or shifted outwards shows up here.
        for (const QPoint p : {QPoint(100, 35), QPoint(45, 75), QPoint(154, 75), QPoint(100, 114)}) {
            VERIFY_PIXEL(out, p.x(), p.y(), QColor(Qt::white));
        }
        VERIFY_PIXEL(out, 100, 75, isFilled ? QColor(127, 127, 255) : QColor(Qt::white));
    }

    void arrowHeads_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        // The expected lengths fit four times the stroke width with a floor of 16: width 6 gives
        // 24, while widths 2 and 3 would give 8 and 12 and get 16.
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
        a.style.strokeWidth = width;
        a.style.color = RGBAColor{1, 0, 0, 1};
        const AnnotationPainter::ArrowHead head = AnnotationPainter::arrowHead(a);
        QCOMPARE(head.length, length);

        // Each head stroke is `length` long and makes 30° with the shaft,
        // one on either side.
        const QPointF back = start - end;
        // Becomes the product of two cross products, one for each head stroke. It has to start at
        // 1 so that only their signs and sizes count.
        double sides = 1;
        for (const QPointF h : {head.h1, head.h2}) {
            const QPointF d = h - end;
            QVERIFY(std::abs(std::hypot(d.x(), d.y()) - length) < 1e-9);
            // Dot product over the product of the lengths. In the first row, back is (-120, 0) and
            // a head stroke is about (-13.86, ±8), so the cosine is 13.86 / 16 = 0.866, which is
            // 30°.
            const double cosine = (d.x() * back.x() + d.y() * back.y()) / (length * std::hypot(back.x(), back.y()));
            QVERIFY(std::abs(std::acos(cosine) - M_PI / 6) < 1e-9);
            // The sign of the cross product tells on which side of the shaft the stroke lies. In
            // the first row the two values are about +960 and -960, so their product is negative;
            // two strokes on the same side would make it positive.
            sides *= d.x() * back.y() - d.y() * back.x();
        }
        QVERIFY(sides < 0);

        auto m = modelWith(filled(200, 200, Qt::white), {a});
        const QImage out = exportOf(*m);
        // The pixel that holds point p.
        auto ink = [&out](QPointF p) {
            const QRgb c = out.pixel(int(std::floor(p.x())), int(std::floor(p.y())));
            // Red over white lowers green as coverage grows, so green below 110 accepts an
            // antialiased pixel that is a bit more than half covered. Thin slanted strokes rarely
            // fill a pixel completely.
            return qRed(c) > 200 && qGreen(c) < 110;
        };
        auto pixelAt = [](QPointF p) { return p; };
        QVERIFY(ink(pixelAt((start + end) / 2)));
        for (const QPointF h : {head.h1, head.h2}) {
            for (double t : {0.2, 0.5, 0.9}) QVERIFY(ink(pixelAt(end + (h - end) * t)));
            // Nothing past the head's end, beyond its round cap.
            const QPointF unit = (h - end) / length;
            // The round cap reaches half the width past the end, and 2 more points clear the
            // antialiased rim. For width 2 and length 16 the sample lies 19 points from the tip.
            QVERIFY(!ink(pixelAt(end + unit * (length + width / 2 + 2))));
        }
    }

    void counterShowsItsNumber() {
        Annotation one = make(AnnotationKind::counter, {30, 60}, {70, 100});
        one.number = 1;
        Annotation twelve = make(AnnotationKind::counter, {100, 60}, {140, 100});
        twelve.number = 12;
        for (Annotation *c : {&one, &twelve}) {
            c->style.color = RGBAColor{0, 0, 1, 1};
            c->style.opacity = 0.2;  // counters ignore it
        }
        auto m = modelWith(filled(200, 160, QColor(128, 128, 128)), {one, twelve});
        const QImage out = exportOf(*m);
        // The sample is 3 pixels inside the circle's left edge and away from the digits. Had the
        // opacity of 0.2 been applied, the grey image would show through as about (102, 102, 153).
        VERIFY_PIXEL(out, 103, 80, QColor(0, 0, 255));  // the fill, at full colour alpha
        // Above 180 tells the ring from both the grey image (128) and the blue fill (0), without
        // fixing the exact value of an antialiased edge.
        QVERIFY(qRed(out.pixel(120, 60)) > 180);        // the white ring on the circle's edge

        // The number: white, centred, 0.52 of the circle's height.
        const QRect numberBox = boxOf(out, QRect(101, 61, 38, 38), Qt::white, 12);
        const QRect oneBox = boxOf(out, QRect(31, 61, 38, 38), Qt::white, 12);
        QVERIFY(!numberBox.isEmpty() && !oneBox.isEmpty());
        // QRect::center() gives a pixel index, and that pixel's middle lies half a pixel further
        // on, hence the + 0.5 before comparing with the circle's centre (120, 80).
        QVERIFY2(
            std::abs(numberBox.center().x() + 0.5 - 120) <= 2.5 && std::abs(numberBox.center().y() + 0.5 - 80) <= 2.5,
            qPrintable(QStringLiteral("%1,%2").arg(numberBox.center().x()).arg(numberBox.center().y())));
        QVERIFY(numberBox.height() >= 12 && numberBox.height() <= 18);  // digit height of a 20.8-point font
        // The two circles are the same size, so comparing the widths of "12" and "1" shows that
        // both digits were drawn, whatever the font's exact digit width.
        QVERIFY(numberBox.width() > oneBox.width() * 1.8);
    }

    void spotlightDimsOutsideItOnly() {
        Annotation s = make(AnnotationKind::spotlight, {50, 40}, {150, 110});
        s.style.opacity = 0.68;
        s.style.cornerRadius = 0;
        auto m = modelWith(filled(200, 150, Qt::white), {s});
        const QImage out = exportOf(*m);
        // White under black at 0.68 leaves 255 × 0.32 = 81.6, rounded to 82.
        VERIFY_PIXEL(out, 10, 10, QColor(82, 82, 82));
        VERIFY_PIXEL(out, 100, 75, QColor(Qt::white));
        // Close to the spotlight's corner at (50, 40), which is lit up to its edges because the
        // corner radius is 0.
        VERIFY_PIXEL(out, 60, 50, QColor(Qt::white));

        // With the crop tool the canvas shows a margin around the image; the
        // spotlight darkens the image only, the margin stays black.
        m->setTool(EditorTool::crop);
        const QImage canvas = view(*m, 1).convertToFormat(QImage::Format_ARGB32);
        VERIFY_PIXEL(canvas, 5, 5, QColor(Qt::black));
        // The image begins 120 points in from the corner of the crop view on both axes, so these
        // are the image points (10, 10) and (100, 75) checked in the export above.
        VERIFY_PIXEL(canvas, 120 + 10, 120 + 10, QColor(82, 82, 82));
        VERIFY_PIXEL(canvas, 120 + 100, 120 + 75, QColor(Qt::white));
    }

    void highlighterMultiplies() {
        QImage image = filled(200, 100, Qt::white);
        // The temporary painter is destroyed at the end of this statement, so painting has
        // finished before the image is handed to the model.
        QPainter(&image).fillRect(0, 0, 100, 100, Qt::red);
        Annotation h = stroke(AnnotationKind::highlighter, {{10, 50}, {190, 50}});
        h.style.color = RGBAColor{1, 1, 0, 1};
        h.style.opacity = 0.1;  // no effect: the colour's alpha × 0.4 is
        h.style.strokeWidth = 4;
        auto m = modelWith(image, {h});
        const QImage out = exportOf(*m);
        // Yellow multiplied into white is yellow, and at alpha 0.4 blue falls to 255 × 0.6 = 153
        // while red and green stay at 255.
        VERIFY_PIXEL(out, 150, 50, QColor(255, 255, 153));
        VERIFY_PIXEL(out, 50, 50, QColor(255, 0, 0));  // yellow multiplied into red stays red
        // Drawn 14 wide although its width is 4.
        VERIFY_PIXEL(out, 150, 44, QColor(255, 255, 153));
        // A stroke 14 wide around y 50 covers 43 to 57, so row 44 is inside and row 41 outside. At
        // its own width of 4 it would cover only 48 to 52, and row 44 would be white.
        VERIFY_PIXEL(out, 150, 41, QColor(Qt::white));
    }

    void textIsDrawnInItsFittedBox() {
        auto m = m_fx->model(filled(900, 400, Qt::white));
        // Start and end are the same point, so the box has no size of its own. The fitted box is
        // read back from the model once the text has been added.
        Annotation t = make(AnnotationKind::text, {40, 40}, {40, 40});
        t.text = QStringLiteral(
            "A caption long enough to wrap onto a few lines inside its fitted box, drawn "
            "with the same layout that measured it");
        t.style.color = RGBAColor{0, 0, 0, 1};
        t.style.fontSize = 24;
        m->annotationList().add(t);
        Annotation empty = make(AnnotationKind::text, {40, 300}, {40, 300});
        empty.style.color = RGBAColor{0, 0, 0, 1};
        m->annotationList().add(empty);
        // With nothing selected, no selection marks can add dark pixels to the counts below.
        m->annotationList().setSelectedID(std::nullopt);
        const Annotation fitted = m->annotations()[0];
        const QRectF box = fitted.boundingRect();
        QVERIFY(box.width() == 720);  // the widest box: the text wraps

        const QImage out = exportOf(*m);
        // The search area stops at y 290, above the second text at y 300, so only the long caption
        // is measured.
        const QRect ink = boxOf(out, QRect(0, 0, 900, 290), Qt::black, 100);
        const double inset = AnnotationPainter::textInset(fitted);
        // Sideways the ink must keep to the box less its inset, with 4 points of slack for glyph
        // overhang and antialiasing. Vertically the whole box is allowed.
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
        t.style.textBackground = RGBAColor{0, 0.5, 0, 1};
        t.style.opacity = 0.5;
        auto m = modelWith(filled(240, 100, Qt::white), {t});
        const QImage out = exportOf(*m);
        // Half of white plus half of (0, 127.5, 0) gives 127, 191, 127. The sample is 10 points in
        // from the box's left edge, clear of the centred "Hi".
        VERIFY_PIXEL(out, 30, 50, QColor(127, 191, 127));  // background alpha × opacity
        VERIFY_PIXEL(out, 20, 20, QColor(Qt::white));      // its rounded corner
        QCOMPARE(AnnotationPainter::textBackgroundRadius(m->annotations()[0]), 9.6);
    }

    // ---- the export

    void exportKeepsAlphaAndPadsBlack() {
        QImage image = filled(100, 80, Qt::transparent);
        QPainter(&image).fillRect(10, 10, 20, 20, Qt::green);
        auto m = modelWith(image, {make(AnnotationKind::arrow, {60, 20}, {90, 20})});
        m->setTool(EditorTool::crop);
        // The crop is left pending on purpose: the export has to commit it by itself, which the
        // tool, the size and the log line below confirm. It is 50 points wider than the image, so
        // the export also has to fill an area the image does not cover.
        m->crop().setPendingCrop(QRectF(0, 0, 150, 80));
        const QImage out = EditorExport::renderImage(*m).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(m->tool(), EditorTool::select);
        QCOMPARE(out.size(), QSize(150, 80));
        QCOMPARE(qAlpha(out.pixel(50, 60)), 0);  // transparent stays transparent
        VERIFY_PIXEL(out, 20, 20, QColor(Qt::green));
        // The area past the image is opaque black even though the image itself has alpha and keeps
        // its transparent pixels.
        VERIFY_PIXEL(out, 120, 40, QColor(Qt::black));  // past the image's right edge
        QVERIFY(m_fx->log().contains(QStringLiteral("committing un-applied crop selection before export")));
    }

    // The export drawn from a detached copy of the document on another
    // thread has the very pixels of the canvas's exporting paint: every kind,
    // at one and two pixels per point, the whole image, a crop, and a frame
    // reaching past the image.
    void detachedExportMatchesTheExportingPaint_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<bool>("opaque");
        for (const double scale : {1.0, 2.0}) {
            const QString at = QStringLiteral(" @%1x").arg(scale);
            QTest::newRow(qPrintable("whole" + at)) << scale << QRectF(0, 0, 900, 560) << true;
            // The half point at the left puts the frame between two source pixels at scale 1 but
            // on pixel 61 at scale 2, so both resampled and pixel-aligned drawing are compared.
            QTest::newRow(qPrintable("crop" + at)) << scale << QRectF(30.5, 40, 500, 300) << true;
            QTest::newRow(qPrintable("past the image, alpha" + at)) << scale << QRectF(-50, -20, 1000, 600) << false;
        }
    }
    void detachedExportMatchesTheExportingPaint() {
        QFETCH(double, scale);
        QFETCH(QRectF, frame);
        QFETCH(bool, opaque);
        QImage image = sampleImage(900, 560, scale);
        image = image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        auto m = modelWith(image, everyKind());
        // Makes sure that both redaction patches exist before the document is copied. Otherwise
        // the two pictures could agree simply because the patches are absent from both.
        QCOMPARE(m->redactions().patches().size(), 2);

        const FlatDocument document = FlatDocument::of(*m);
        QImage detached;
        // join() is called in the same statement, so `detached` is fully written before this
        // thread reads it, and the captured references outlive the worker.
        std::thread([&] { detached = CanvasRenderer::renderImage(document, frame, scale); }).join();

        // Format and pixel ratio have to match the detached picture, as the images are compared as
        // a whole at the end. The crop at scale 2 is 1000 × 600 pixels.
        QImage painted((frame.size() * scale).toSize(), detached.format());
        painted.setDevicePixelRatio(scale);
        // paint() draws onto whatever is there, so the background is prepared here: black for an
        // opaque image, transparent for one with alpha.
        painted.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = frame;
        // Without this flag the scene would be painted as the canvas shows it rather than as an
        // export.
        scene.exporting = true;
        QPainter p(&painted);
        CanvasRenderer::paint(p, scene);
        p.end();
        QCOMPARE(detached.format(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(detached, painted);
    }

    // The eyedropper's pixel, drawn alone, is the whole composite's pixel,
    // over every kind: shadows, text, the spotlight and patches included.
    void compositePixelIsTheWholeCompositesPixel() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        const QImage whole =
            CanvasRenderer::renderImage(*m, m->imageRect(), 1.0).convertToFormat(QImage::Format_ARGB32);
        int differ = 0;
        QString first;
        // Composing a single pixel is repeated for each sample, so a grid of every ninth pixel is
        // used: 100 columns by 63 rows, 6300 samples instead of 504,000.
        for (int y = 1; y < 560; y += 9) {
            for (int x = 2; x < 900; x += 9) {
                const auto pixel = EditorExport::compositePixel(*m, {x, y});
                QVERIFY(pixel && pixel->size() == QSize(1, 1));
                const QRgb one = pixel->convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
                if (near(one, QColor::fromRgba(whole.pixel(x, y)), 1)) continue;
                // Only the first difference is described, but all are counted, so a failure tells
                // a single stray pixel from a wrong region.
                if (!differ++)
                    first = QStringLiteral("(%1, %2): %3 against %4")
                                .arg(x)
                                .arg(y)
                                .arg(describe(one), describe(whole.pixel(x, y)));
            }
        }
        QVERIFY2(differ == 0, qPrintable(QString::number(differ) + " pixels differ, first " + first));
    }

    // A capture as the X server hands it over: 32-bit pixels whose fourth
    // byte is padding left at zero, with black, white and mid-grey regions.
    // Its export, as the PNG the vault and the clipboard get, is opaque
    // everywhere and keeps every pixel no annotation covers, through a crop,
    // undo and redo, reopened edits and a second export.
    void opaqueCaptureExportsStayOpaqueAndUntouched() {
        QImage capture(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y) {
            auto *row = reinterpret_cast<quint32 *>(capture.scanLine(y));
            // Three vertical bands of 100 pixels, each value with a zero top byte. The arrow lies
            // in the black band, the blur in the white one and the rectangle in the grey one.
            for (int x = 0; x < 300; ++x) row[x] = x < 100 ? 0x000000u : x < 200 ? 0xffffffu : 0x808080u;
        }
        Annotation arrow = make(AnnotationKind::arrow, {20, 20}, {70, 40});
        Annotation box = make(AnnotationKind::rectangle, {220, 120}, {280, 170});
        box.style.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 3, 3, 6};
        Annotation blur = make(AnnotationKind::blur, {120, 130}, {180, 180});
        QList<Annotation> drawn = {arrow, box, blur};
        auto m = modelWith(capture, drawn);

        // The PNG of an export, checked against the capture outside `drawn`.
        auto check = [&](const QImage &exported, const QRectF &frame, const char *step) {
            // Writing to PNG and reading it back tests what a receiver gets: a wrong alpha byte
            // that an in-memory RGB32 image would hide becomes visible here.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(exported.save(&buffer, "png"));
            const QImage back = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(back.size(), frame.size().toSize());
            for (int y = 0; y < back.height(); ++y) {
                for (int x = 0; x < back.width(); ++x) {
                    // Moves an exported pixel back to its place in the capture. With the crop at
                    // (50, 20), exported pixel (0, 0) is compared with capture pixel (50, 20).
                    const QPoint at = QPoint(x, y) + frame.topLeft().toPoint();
                    const QRgb p = back.pixel(x, y);
                    if (qAlpha(p) != 255) {
                        QFAIL(qPrintable(
                            QStringLiteral("%1: (%2, %3) is %4").arg(step).arg(at.x()).arg(at.y()).arg(describe(p))));
                    }
                    bool covered = false;
                    for (const Annotation &a : drawn) {
                        // The bounds are widened by 8 points on each side, so soft shadow edges
                        // and antialiasing next to an annotation do not count as changed pixels.
                        covered |= CanvasGeometry::reachedBounds(a, {300, 200}).adjusted(-8, -8, 8, 8).contains(at);
                    }
                    // Only the three colour bytes are compared, since the capture's top byte is
                    // padding. The exported alpha has already been checked above.
                    if (!covered && (p & 0xffffffu) != (capture.pixel(at) & 0xffffffu)) {
                        QFAIL(qPrintable(QStringLiteral("%1: (%2, %3) changed to %4")
                                             .arg(step)
                                             .arg(at.x())
                                             .arg(at.y())
                                             .arg(describe(p))));
                    }
                }
            }
        };
        const QImage whole = EditorExport::renderImage(*m);
        check(whole, QRectF(0, 0, 300, 200), "export");

        const QRectF crop(50, 20, 200, 150);
        m->setTool(EditorTool::crop);
        m->crop().setPendingCrop(crop);
        const QImage cropped = EditorExport::renderImage(*m);
        check(cropped, crop, "crop");
        // The export above committed the crop as a step in the history, so one undo must bring
        // back the whole picture and one redo the cropped one, pixel for pixel.
        m->history().undo();
        QCOMPARE(EditorExport::renderImage(*m), whole);
        m->history().redo();
        QCOMPARE(EditorExport::renderImage(*m), cropped);

        auto reopened = m_fx->model(capture, m->edits());
        const QImage again = EditorExport::renderImage(*reopened);
        // The stored edits include the committed crop, so the reopened document is checked against
        // the crop's frame without setting it again.
        check(again, crop, "reopened");
        QCOMPARE(EditorExport::renderImage(*reopened), again);
    }

    // The editor copies an image only to mend it: an opaque capture (as the
    // grab hands it over) and an image with real alpha (a PNG from disk) are
    // kept as given, with no copy; one whose padding byte is zero is copied
    // once with it set, the caller's pixels untouched.
    void theModelCopiesOnlyAnImageItMends_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("copied");
        QImage opaque(64, 48, QImage::Format_RGB32);
        opaque.fill(QColor(10, 20, 30));
        // A deep copy, so clearing the top bytes below leaves the first row's image as it is.
        QImage unpadded = opaque.copy();
        for (int y = 0; y < unpadded.height(); ++y) {
            auto *row = reinterpret_cast<quint32 *>(unpadded.scanLine(y));
            for (int x = 0; x < unpadded.width(); ++x) row[x] &= 0x00ffffffu;
        }
        QImage alpha(64, 48, QImage::Format_ARGB32);
        alpha.fill(QColor(10, 20, 30, 0));
        // One half-transparent pixel among fully transparent ones: were the alpha byte forced to
        // 255 here too, the comparison would fail at every pixel.
        alpha.setPixel(5, 5, qRgba(200, 100, 50, 128));
        QTest::newRow("opaque capture") << opaque << false;
        QTest::newRow("padding left at zero") << unpadded << true;
        QTest::newRow("real alpha") << alpha << false;
    }
    void theModelCopiesOnlyAnImageItMends() {
        QFETCH(QImage, image);
        QFETCH(bool, copied);
        // A separate copy of the pixels to compare with later. A plain assignment would share the
        // data with `image` and would not reveal a write into that shared memory.
        const QImage given = image.copy();
        auto m = m_fx->model(image);
        const QImage &kept = m->image();
        // Equal addresses mean that the model shares the caller's pixels. constBits() is needed,
        // because bits() may detach and so make the very copy being tested for.
        QCOMPARE(kept.constBits() != image.constBits(), copied);
        QCOMPARE(kept.format(), image.format());
        // The caller's pixels stay as they were.
        QCOMPARE(std::memcmp(image.constBits(), given.constBits(), size_t(given.sizeInBytes())), 0);
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                // Raw scan lines are read because pixel() reports an RGB32 pixel as opaque
                // whatever its top byte holds.
                const quint32 was = reinterpret_cast<const quint32 *>(given.constScanLine(y))[x];
                const quint32 is = reinterpret_cast<const quint32 *>(kept.constScanLine(y))[x];
                // For an image without alpha the top byte must end up as 0xff. In the opaque row
                // it already is, so the OR changes nothing there.
                QCOMPARE(is, image.hasAlphaChannel() ? was : was | 0xff000000u);
            }
        }
    }

    void exportAtTheSourceDensity() {
        const QImage source = sampleImage(300, 200, 2);
        auto m = modelWith(source, {});
        // Without edits, the image itself.
        QCOMPARE(EditorExport::renderImage(*m).cacheKey(), source.cacheKey());
        QCOMPARE(m_fx->log().take(), QStringList{QString::fromUtf8("no edits — exporting original 300×200pt")});

        Annotation arrow = make(AnnotationKind::arrow, {20, 20}, {60, 40});
        m->annotationList().add(arrow);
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
                // `painted` is in points while x and y are pixels at two per point: pixel (121,
                // 81) belongs to point (60, 40).
                if (painted.contains(x / 2, y / 2)) continue;
                if (a.pixel(x, y) != b.pixel(x, y)) QFAIL(qPrintable(QStringLiteral("(%1, %2) differs").arg(x).arg(y)));
            }
        }

        // A crop of 100 × 50 points exports 200 × 100 pixels.
        m->setTool(EditorTool::crop);
        m->crop().setPendingCrop(QRectF(50, 50, 100, 50));
        QCOMPARE(EditorExport::renderImage(*m).size(), QSize(200, 100));
    }

    void tallImagesAreDrawnInStrips() {
        using CanvasGeometry::ImageStrip;
        const QSizeF size(1000, 3000);
        const QList<ImageStrip> all = CanvasGeometry::imageStrips(9000, size, QRectF(QPointF(0, 0), size));
        QCOMPARE(all.size(), 3);
        // 9000 pixel rows over 3000 points make 3 rows per point, and a strip holds at most 4096
        // rows. That gives 4096 + 4096 + 808, with each target rectangle being the rows divided by
        // 3.
        QCOMPARE(all[0], (ImageStrip{0, 4096, QRectF(0, 0, 1000, 4096 / 3.0)}));
        QCOMPARE(all[1], (ImageStrip{4096, 4096, QRectF(0, 4096 / 3.0, 1000, 4096 / 3.0)}));
        QCOMPARE(all[2], (ImageStrip{8192, 808, QRectF(0, 8192 / 3.0, 1000, 808 / 3.0)}));
        // The exposed area ends at point 1000, which is row 3000, so the first strip alone is
        // returned. The next lines cover the limits: exactly 4096 rows still make one strip, and
        // no rows make none.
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
        // Set only after painting, so that the fillRect coordinates above are pixels. The image
        // then measures 100 × 3000 points.
        tall.setDevicePixelRatio(3);
        auto m = modelWith(tall, {});
        m->setTool(EditorTool::crop);
        // From point 1300 to 2800, which is row 3900 to 8400, so both strip borders, 4096 and
        // 8192, fall inside the crop.
        m->crop().setPendingCrop(QRectF(0, 1300, 100, 1500));
        QVERIFY(m->applyCrop());
        const QImage out = EditorExport::renderImage(*m).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(out.size(), QSize(300, 4500));
        VERIFY_PIXEL(out, 150, 0, QColor(Qt::red));
        // Row 4096 of the image is row 196 of the export. Ten rows further, at 206, the sample is
        // clear of any blending at the border; the blue one lies at 4302 in the same way.
        VERIFY_PIXEL(out, 150, 4096 - 3900 + 10, QColor(Qt::green));
        VERIFY_PIXEL(out, 150, 8192 - 3900 + 10, QColor(Qt::blue));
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
            m->annotationList().setSelectedID(m->annotations()[3].id);
            // The upper 260 rows hold the view at zoom 1, and the lower 250 hold the crop view,
            // 500 points high at zoom 0.5.
            QImage sheet(500, 260 + 250, QImage::Format_ARGB32_Premultiplied);
            sheet.fill(Qt::darkGray);
            QPainter p(&sheet);
            p.drawImage(0, 0, view(*m, 1));
            m->setTool(EditorTool::crop);
            m->crop().setPendingCrop(QRectF(100, 80, 300, 150));
            p.drawImage(QPointF(0, 260), view(*m, 0.5));
            p.end();
            actual = sheet;
        }
        actual = actual.convertToFormat(QImage::Format_ARGB32);
        const QString path = QStringLiteral(QUIBRA_FIXTURES_DIR "/editor/canvas-%1.png").arg(name);
        // Saved before the comparison, so a failing run leaves its picture behind to compare with
        // the stored one.
        actual.save(EditorFixture::screenPath(QStringLiteral("golden-%1.png").arg(name)));
        // It is enough that the variable is set, even to an empty value. The run then ends as
        // skipped, so rewriting the images never counts as having compared them.
        if (qEnvironmentVariableIsSet("QUIBRA_UPDATE_GOLDENS")) {
            QDir().mkpath(QFileInfo(path).path());
            // For PNG, quality 0 asks Qt for the strongest compression; no picture detail is lost.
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
        // Up to one pixel in 200 may be off by more than 24, which leaves room for small
        // differences in text and edge rendering: 2520 pixels of the 900 × 560 picture.
        QVERIFY2(off <= actual.width() * actual.height() / 200, qPrintable(QString::number(off) + " pixels differ"));
    }

    // Pictures to look at: every kind, then each selected, and the crop.
    void gallery() {
        auto m = modelWith(sampleImage(900, 560), everyKind());
        QImage exported = EditorExport::renderImage(*m);
        QVERIFY(exported.save(EditorFixture::screenPath("canvas-every-kind.png")));

        // Two columns by seven rows leave room for 14 annotations; a longer list would be drawn
        // past the sheet's lower edge.
        QImage sheet(900 * 2, 560 * 7, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::darkGray);
        QPainter p(&sheet);
        for (qsizetype i = 0; i < m->annotations().size(); ++i) {
            m->annotationList().setSelectedID(m->annotations()[i].id);
            // The remainder picks the column and the integer division the row, so index 3 is drawn
            // at (900, 560).
            p.drawImage(QPointF((i % 2) * 900, (i / 2) * 560), view(*m, 1));
        }
        // Painting has to end before the sheet is saved.
        p.end();
        QVERIFY(sheet.save(EditorFixture::screenPath("canvas-selected.png")));

        m->annotationList().setSelectedID(std::nullopt);
        m->setTool(EditorTool::crop);
        m->crop().setPendingCrop(QRectF(200, 100, 560, 340));
        CanvasScene state;
        state.activeCropHandle = CanvasGeometry::Handle::bottomRight;
        QVERIFY(view(*m, 0.8, state).save(EditorFixture::screenPath("canvas-crop.png")));
    }
};

#include "testing/TestMain.h"
// The class with Q_OBJECT is declared in a source file rather than a header, so its moc output has
// to be included here, after the class definition.
QUIBRA_TEST_MAIN(TestCanvasRenderer)
#include "tst_canvas_renderer.moc"
