/*
 * Checks that blurred and pixelated areas hide what lies under them, first in the pixel filters,
 * then in single patches, then in the store that renders patches in the background, and last in
 * the flattened images that exports and the eyedropper read. Synthetic pictures with a known
 * answer stand in for captures: checks, flat colours and a dark to light step. The store tests
 * replace its timer with a manual clock, so a render starts when the test advances time, and they
 * wait for the worker before reading results. The usual path is: add an annotation, advance past
 * the 70 ms pause, wait for renders, then inspect the patch or the flattened image.
 */
#include "testing/EditorFixture.h"
#include "testing/AnnotationMetaType.h"

#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorExport.h"
#include "editor/model/RedactionFilter.h"
#include "editor/model/RedactionPatch.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// One-pixel black and white checks: every filter turns them into mid grey,
// so any original pixel left in a redacted area stands out.
QImage checkerboard(int w, int h, double scale = 1) {
    // The size is given in points and the pixels are counted after scaling, so a check stays one
    // pixel wide at 2x: 320 × 240 at scale 2 gives 640 × 480 pixels.
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    // The ratio makes code that works in points see w × h again, while the pixel access above and
    // in the tests stays in raw pixels.
    image.setDevicePixelRatio(scale);
    return image;
}

QImage solidImage(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The strength is written over the default style, so the tests' expected margins and keys follow
// from the 14 given here and not from ToolStyle's own default.
Annotation redaction(AnnotationKind kind, QRectF rect, double strength = 14) {
    Annotation a = Annotation::make(kind, rect.topLeft(), rect.bottomRight(), ToolStyle{});
    a.style.blurStrength = strength;
    return a;
}

// The deviation of a blur, from a row across a blurred step from dark to
// light: the step's derivative is the blur's kernel.
double measuredSigma(const QImage &blurred, int row) {
    // The differences between neighbours serve as weights, and the result is the square root of
    // their variance about their mean. Slopes of 64, 127 and 64 total 255, have mean 1 and moment
    // 128, so the deviation is sqrt(128 / 255), about 0.71.
    double total = 0, mean = 0, moment = 0;
    QList<double> slope;
    for (int x = 1; x < blurred.width(); ++x) {
        slope << qRed(blurred.pixel(x, row)) - qRed(blurred.pixel(x - 1, row));
    }
    for (qsizetype i = 0; i < slope.size(); ++i) {
        total += slope[i];
        mean += slope[i] * i;
    }
    // The total is the last pixel less the first, 255 when the row holds the whole step. The row
    // must contain the step: a flat one would divide zero by zero.
    mean /= total;
    for (qsizetype i = 0; i < slope.size(); ++i) moment += slope[i] * (i - mean) * (i - mean);
    return std::sqrt(moment / total);
}

// Black on the left, white from column `edge` on.
QImage step(int w, int h, int edge) {
    // Every row is the same, so a blur with clamped edges changes nothing vertically and any one
    // row shows the horizontal spread alone.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.fillRect(edge, 0, w - edge, h, Qt::white);
    return image;
}

}  // namespace

// Each test builds its own model from the shared fixture. Tests that depend on timing build it
// through clocked(), which must be handed a clock and a counter declared before the model, so that
// both outlive it.
class TestRedaction : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

    // A model whose patch renders run on `clock`; `calls` counts them.
    std::unique_ptr<EditorModel> clocked(QImage image, ManualClock &clock, std::atomic<int> *calls = nullptr) {
        // The scheduler is replaced before any annotation is added, so no render can be queued on
        // real time. The counter is atomic because the patch maker runs on the render thread while
        // the test reads the count on the main thread.
        auto m = m_fx->model(std::move(image));
        m->redactions().setScheduler(clock.scheduler());
        if (calls) {
            m->redactions().setPatchMaker([calls](const QImage &s, const QSizeF &size, AnnotationKind k,
                                                  const QRectF &r, double st, const RedactionKey &key) {
                // Counts the call and then does the normal work, so the tests that count renders
                // still get real patches.
                ++*calls;
                return RedactionPatches::make(s, size, k, r, st, key);
            });
        }
        return m;
    }

private Q_SLOTS:
    // QTest runs this before every test function and every data row, so no row inherits the
    // fixture of the one before.
    void init() { m_fx = std::make_unique<EditorFixture>(); }

    // The screen leaves the padding byte of its pixels at anything; the
    // cut-out a patch is filtered from is opaque whatever it holds.
    void cutOutOfAScreenGrabIsOpaque() {
        // The two pixel values carry padding bytes of 00 and 7f. Taken as alpha they would make
        // one pixel vanish and the other half transparent.
        QImage grab(8, 4, QImage::Format_RGB32);
        for (int y = 0; y < 4; ++y) {
            auto *row = reinterpret_cast<quint32 *>(grab.scanLine(y));
            for (int x = 0; x < 8; ++x) row[x] = (x % 2 ? 0x00000000u : 0x7f336699u);
        }
        // The cut starts at the even column 2, so even columns of the part still hold 336699 and
        // odd ones black, now with alpha ff.
        const QImage part = RedactionFilter::cutOut(grab, QRect(2, 1, 4, 2));
        QCOMPARE(part.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(part.size(), QSize(4, 2));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) QCOMPARE(part.pixel(x, y), x % 2 ? 0xff000000u : 0xff336699u);
        }
    }

    // ---- the filters

    void blurMatchesTheGaussianDeviation_data() {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("tolerance");  // relative
        // The tolerance is a share of sigma: here the measured value may be off by 0.03 × 2.5 =
        // 0.075 pixels, in the smallest box row by 0.07 × 3 = 0.21.
        QTest::newRow("exact kernel") << 2.5 << 0.03;
        // Three boxes match the variance in steps, coarser for small ones.
        QTest::newRow("box passes, smallest") << 3.0 << 0.07;
        QTest::newRow("box passes") << 20.0 << 0.03;
        QTest::newRow("box passes, large") << 56.0 << 0.03;
    }
    void blurMatchesTheGaussianDeviation() {
        QFETCH(double, sigma);
        QFETCH(double, tolerance);
        // Six deviations on each side of the step leave room for the whole slope: sigma 20 gives
        // 240 columns with the step at 120. A narrower image would cut the tails and make the
        // measured deviation too small.
        QImage image = step(int(sigma * 12), 16, int(sigma * 6));
        RedactionFilter::gaussianBlur(image, sigma);
        const double measured = measuredSigma(image, 8);
        QVERIFY2(std::abs(measured - sigma) < tolerance * sigma, qPrintable(QString::number(measured)));
    }

    void blurClampsEdgesAndKeepsOpacity() {
        // A flat opaque image stays exactly itself: the border extends
        // outwards instead of fading to transparent.
        for (double sigma : {2.0, 9.0, 64.0}) {
            // At sigma 64 the blur reaches past the 40 rows on both sides, so a border that faded
            // at all would show in the comparison of the whole image.
            QImage image = solidImage(70, 40, QColor(30, 120, 200));
            RedactionFilter::gaussianBlur(image, sigma);
            QCOMPARE(image, solidImage(70, 40, QColor(30, 120, 200)));
        }
        // Enough pixels to split the work over threads: still exact.
        QImage big = solidImage(1200, 900, QColor(10, 20, 30));
        RedactionFilter::gaussianBlur(big, 30);
        // Two opposite corners and the middle are sampled: the corners depend on the clamped
        // border, the middle on the passes over the interior.
        QCOMPARE(big.pixel(0, 0), qRgb(10, 20, 30));
        QCOMPARE(big.pixel(1199, 899), qRgb(10, 20, 30));
        QCOMPARE(big.pixel(600, 450), qRgb(10, 20, 30));
    }

    void pixelateAveragesInsideCells() {
        // Cells of 4 with a corner at (1, 1): a cut cell of one pixel at
        // the left and top joins its neighbour, so cells are 5, 4, 4, ...
        QImage image = checkerboard(17, 9);
        // Pixel (0, 0) was black. With it red, the first cell averages 13 of 25 in red (about 133)
        // and 12 of 25 in green and blue (about 122), which tells it apart from the other cells
        // and proves the pixel was counted.
        image.setPixel(0, 0, qRgb(255, 0, 0));
        // The origin puts cell borders at 1, 5, 9, 13 and 17. The lone column and row before 1 are
        // merged, so the first cell covers 0 to 4 both ways and (5, 4) already belongs to the
        // next.
        RedactionFilter::pixelate(image, 4, QPointF(1, 1));
        // The first cell (5 × 5) averages 25 pixels including the red one.
        const QRgb first = image.pixel(0, 0);
        QCOMPARE(image.pixel(4, 4), first);
        QVERIFY(image.pixel(5, 4) != first);
        QVERIFY(qRed(first) > qGreen(first));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QCOMPARE(qAlpha(image.pixel(x, y)), 255);  // opaque to the edges
                // An untouched check has grey 0 or 255 and lies at least 127 from 128, so the
                // bound of 40 rejects any original pixel and still admits the uneven averages of
                // odd cells.
                QVERIFY(std::abs(qGray(image.pixel(x, y)) - 128) < 40);
            }
        }
        // The last column of cells: 17 = 5 + 4 + 4 + 4, no sliver left.
        QCOMPARE(image.pixel(13, 5), image.pixel(16, 8));
    }

    // ---- patches

    void patchGeometry_data() {
        QTest::addColumn<AnnotationKind>("kind");
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("drawRect");
        QTest::addColumn<double>("pixelSigma");  // 0: not measured
        // The area spans x = 150 to 250, so the step at 200 falls in its middle and has the same
        // room on both sides in the measured rows.
        const QRectF mid(150, 120, 100, 60);
        // The blur margin is three strengths: 3 × 14 = 42 points on each side turns (150, 120,
        // 100, 60) into (108, 78, 184, 144).
        QTest::newRow("blur 14 at 1x: margin 42")
            << AnnotationKind::blur << 14.0 << 1.0 << mid << QRectF(108, 78, 184, 144) << 14.0;
        // The rectangle in points is the same as at 1x; it is the deviation in pixels that
        // doubles, so the blur looks equally strong on both screens.
        QTest::newRow("blur 14 at 2x: radius 28 px")
            << AnnotationKind::blur << 14.0 << 2.0 << mid << QRectF(108, 78, 184, 144) << 28.0;
        // With the strength raised to 2 the margin is 6 points, not 3, so the patch starts at 144.
        QTest::newRow("strength 1 renders as 2")
            << AnnotationKind::blur << 1.0 << 1.0 << mid << QRectF(144, 114, 112, 72) << 2.0;
        // Held at 64, the margin is 192 points, which passes every side of the 400 × 300 image, so
        // the patch is clipped to the whole image.
        QTest::newRow("strength 100 renders as 64")
            << AnnotationKind::blur << 100.0 << 1.0 << mid << QRectF(0, 0, 400, 300) << 0.0;
        // The lower limit of 2 holds for pixelation as well: the margin is 2 points although the
        // strength is 1.
        QTest::newRow("pixelate margin is one strength")
            << AnnotationKind::pixelate << 1.0 << 1.0 << mid << QRectF(148, 118, 104, 64) << 0.0;
        // Grown by 14 the area would be (336, -24, 108, 78). Clipping to 400 × 300 keeps x from
        // 336 to 400 and y from 0 to 54.
        QTest::newRow("pixelate at the edge is clipped")
            << AnnotationKind::pixelate << 14.0 << 1.0 << QRectF(350, -10, 80, 50) << QRectF(336, 0, 64, 54) << 0.0;
        // The rectangle is widened outwards to 100 to 151 both ways before the margin of 10 is
        // added, hence 90 and 71. Rounding to the nearest point could leave a strip of the area
        // uncovered.
        QTest::newRow("fractional rect grows to whole points")
            << AnnotationKind::pixelate << 10.0 << 1.0 << QRectF(100.5, 100.2, 50, 50) << QRectF(90, 90, 71, 71) << 0.0;
    }
    void patchGeometry() {
        QFETCH(AnnotationKind, kind);
        QFETCH(double, strength);
        QFETCH(double, scale);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, drawRect);
        QFETCH(double, pixelSigma);
        // A step from black to white at x = 200 shows the blur's spread.
        QImage source = step(int(400 * scale), int(300 * scale), int(200 * scale));
        source.setDevicePixelRatio(scale);
        const auto patch = RedactionPatches::make(source, QSizeF(400, 300), kind, rect, strength, RedactionKey{});
        QVERIFY(patch);
        QCOMPARE(patch->drawRect, drawRect);
        // The image must hold drawRect at the source's full pixel density and carry its ratio, or
        // the patch would be drawn at the wrong size or in coarser pixels than its surroundings.
        QCOMPARE(patch->image.size(), (drawRect.size() * scale).toSize());
        QCOMPARE(patch->image.deviceIndependentSize(), drawRect.size());
        if (pixelSigma > 0) {
            const double measured = measuredSigma(patch->image, patch->image.height() / 2);
            QVERIFY2(std::abs(measured - pixelSigma) < 0.06 * pixelSigma, qPrintable(QString::number(measured)));
        }
    }

    void noPatchForEmptyOrOutsideAreas() {
        const QImage source = solidImage(100, 100, Qt::black);
        // An area without width does not count as a redaction, so it needs no patch; neither does
        // an ordinary shape.
        QVERIFY(!RedactionPatches::isRedaction(redaction(AnnotationKind::blur, QRectF(10, 10, 0, 30))));
        QVERIFY(!RedactionPatches::isRedaction(redaction(AnnotationKind::rectangle, QRectF(10, 10, 30, 30))));
        // Patches are refused in three ways: an area far outside, one whose margin just reaches
        // the edge (110 less 10 is 100, where the image ends, so the overlap has no width), and a
        // null source.
        QVERIFY(
            !RedactionPatches::make(source, QSizeF(100, 100), AnnotationKind::blur, QRectF(500, 500, 20, 20), 14, {}));
        // Touching the image's edge from outside leaves nothing to filter.
        QVERIFY(!RedactionPatches::make(source, QSizeF(100, 100), AnnotationKind::pixelate, QRectF(110, 0, 20, 20), 10,
                                        {}));
        QVERIFY(
            !RedactionPatches::make(QImage(), QSizeF(100, 100), AnnotationKind::blur, QRectF(0, 0, 20, 20), 14, {}));
    }

    void keys_data() {
        QTest::addColumn<QRectF>("moved");
        QTest::addColumn<double>("strength");
        QTest::addColumn<bool>("same");
        // The area runs from 10.2 to 60.2 and from 20.2 to 50.2, which widens to 10 to 61 and 20
        // to 51: a key of 10, 20, 51, 31.
        const QRectF base(10.2, 20.2, 50, 30);
        QTest::newRow("14.04 keeps 140") << base << 14.04 << true;
        QTest::newRow("14.06 is 141") << base << 14.06 << false;
        // 10.7 to 60.7 still widens to 10 to 61, so the key is unchanged. The next row's 11.1 to
        // 61.1 widens to 11 to 62 and needs a new patch.
        QTest::newRow("half a point inside the same whole points") << base.translated(0.5, 0.5) << 14.0 << true;
        QTest::newRow("half a point across a whole point") << base.translated(0.9, 0) << 14.0 << false;
    }
    void keys() {
        QFETCH(QRectF, moved);
        QFETCH(double, strength);
        QFETCH(bool, same);
        const auto a = RedactionPatches::key(redaction(AnnotationKind::blur, QRectF(10.2, 20.2, 50, 30)));
        const auto b = RedactionPatches::key(redaction(AnnotationKind::blur, moved, strength));
        // The strength is kept in tenths, so 14 is stored as 140; 14.04 rounds to the same number
        // and 14.06 to 141.
        QCOMPARE(*a, (RedactionKey{AnnotationKind::blur, 10, 20, 51, 31, 140}));
        QCOMPARE(*a == *b, same);
        QVERIFY(RedactionPatches::key(redaction(AnnotationKind::pixelate, QRectF(10.2, 20.2, 50, 30))) != a);
        // A position too large for the key's whole numbers gives no key at all, so callers have to
        // handle an empty result.
        QVERIFY(!RedactionPatches::key(redaction(AnnotationKind::blur, QRectF(1e300, 0, 10, 10))));
    }

    // ---- the store: debounce, keys and cancellation on a test clock

    void renderWaitsForThePause() {
        ManualClock clock;
        std::atomic<int> calls = 0;
        auto m = clocked(checkerboard(400, 300), clock, &calls);
        QSignalSpy changed(&m->redactions(), &RedactionStore::patchesChanged);
        m->annotationList().add(redaction(AnnotationKind::blur, QRectF(50, 50, 100, 60)));
        const QUuid id = m->annotations()[0].id;
        // The annotation is pending as soon as it is added, before the clock has moved, so a
        // reader can tell a patch that is still due from one that is not needed.
        QVERIFY(m->redactions().isPending(id) && m->redactions().patches().isEmpty());

        // One millisecond short of the pause. Waiting for renders before reading the count
        // matters: a render started too early would otherwise still be running and go unnoticed.
        clock.advance(69ms);
        m->redactions().waitForRenders();
        QCOMPARE(calls.load(), 0);

        // A drag: every move within 70 ms cancels the render before it.
        for (int i = 1; i <= 5; ++i) {
            m->annotationList().updateSelected([](Annotation &a) { a.translate(3, 0); });
            clock.advance(20ms);
        }
        m->redactions().waitForRenders();
        QCOMPARE(calls.load(), 0);
        // 20 ms have passed since the last move, so these 50 complete the pause of 70. The moves
        // took 100 ms altogether, which shows that the pause is counted from the last one, and
        // five moves cost one render.
        clock.advance(50ms);
        m->redactions().waitForRenders();
        QCOMPARE(calls.load(), 1);
        QVERIFY(!m->redactions().isPending(id));
        QCOMPARE(m->redactions().patches().value(id).key, *RedactionPatches::key(m->annotations()[0]));
        QCOMPARE(changed.count(), 1);

        // 14 → 14.04 keeps the patch; 14.06 drops it and renders again.
        m->annotationList().updateSelected([](Annotation &a) { a.style.blurStrength = 14.04; });
        QVERIFY(!m->redactions().isPending(id) && m->redactions().patches().contains(id));
        m->annotationList().updateSelected([](Annotation &a) { a.style.blurStrength = 14.06; });
        // The old patch goes at once and not when the new one arrives, so a patch whose key no
        // longer fits is never offered for drawing.
        QVERIFY(m->redactions().isPending(id) && !m->redactions().patches().contains(id));
        clock.advance(70ms);
        m->redactions().waitForRenders();
        QCOMPARE(calls.load(), 2);
        QCOMPARE(m->redactions().patches().value(id).key.strength, 141);

        // Unrelated changes reuse the patch.
        m->annotationList().add(Annotation::make(AnnotationKind::arrow, {0, 0}, {10, 10}, ToolStyle{}));
        // Adding the arrow and undoing it changes the annotation list twice without touching the
        // blur's key, so its patch survives and nothing is queued.
        m->history().undo();
        QVERIFY(m->redactions().patches().contains(id));
        QCOMPARE(m->redactions().pendingCount(), 0);
    }

    void deleteWhileQueuedCancels() {
        ManualClock clock;
        std::atomic<int> calls = 0;
        auto m = clocked(checkerboard(400, 300), clock, &calls);
        m->annotationList().add(redaction(AnnotationKind::pixelate, QRectF(50, 50, 100, 60)));
        // Deleted before the clock has moved, so the job is still waiting for its pause. Advancing
        // past 70 ms afterwards shows that the cancelled job does not fire.
        m->annotationList().deleteSelected();
        QCOMPARE(m->redactions().pendingCount(), 0);
        clock.advance(100ms);
        m->redactions().waitForRenders();
        QCOMPARE(calls.load(), 0);
        QVERIFY(m->redactions().patches().isEmpty());

        // A patch that exists goes with its annotation.
        m->annotationList().add(redaction(AnnotationKind::pixelate, QRectF(50, 50, 100, 60)));
        clock.advance(70ms);
        m->redactions().waitForRenders();
        QCOMPARE(m->redactions().patches().size(), 1);
        m->annotationList().deleteSelected();
        QVERIFY(m->redactions().patches().isEmpty());
    }

    // A render that finishes after a newer render of the same annotation was
    // scheduled must leave the newer one pending, so it can still be
    // cancelled.
    void finishedRenderLeavesNewerJobPending() {
        ManualClock clock;
        std::atomic<int> calls = 0;
        auto m = clocked(checkerboard(400, 300), clock, &calls);
        m->annotationList().add(redaction(AnnotationKind::blur, QRectF(50, 50, 100, 60)));
        const QUuid id = m->annotations()[0].id;
        clock.advance(70ms);
        // Waits for the worker only. The finished result stays posted to the store, which leaves a
        // gap in which the annotation can change before the result is delivered; waitForRenders()
        // would close that gap.
        m->redactions().drainQueue();  // rendered; the result is on its way back
        QCOMPARE(calls.load(), 1);

        // Ten points change the key, so the result on its way no longer fits and a second job is
        // queued under the same id.
        m->annotationList().updateSelected([](Annotation &a) { a.translate(10, 0); });
        QVERIFY(m->redactions().isPending(id));
        QCoreApplication::sendPostedEvents(&m->redactions(), QEvent::MetaCall);  // the old result arrives
        QVERIFY(m->redactions().patches().isEmpty());                            // stale: dropped
        QVERIFY(m->redactions().isPending(id));

        // Deleting can cancel the newer job only if the late result did not clear its pending
        // entry. Had it done so, the render would run at 70 ms and the count would be 2.
        m->annotationList().deleteSelected();
        clock.advance(100ms);
        m->redactions().waitForRenders();
        QCOMPARE(calls.load(), 1);  // the newer render was cancelled
    }

    void exportRightAfterADragIsBlurred() {
        ManualClock clock;
        auto m = clocked(checkerboard(400, 300), clock);
        m->annotationList().add(redaction(AnnotationKind::blur, QRectF(40, 40, 100, 60)));
        clock.advance(70ms);
        m->redactions().waitForRenders();
        m->annotationList().updateSelected([](Annotation &a) { a.translate(150, 100); });  // render still scheduled
        // The clock is not advanced after the move, so the export itself has to render the missing
        // patch and cannot rely on the pause running out. The area is now (190, 140, 100, 60), and
        // (240, 170) is its centre.
        const QImage out = EditorExport::renderImage(*m);
        QCOMPARE(m->redactions().pendingCount(), 0);
        QCOMPARE(m->redactions().patches().begin()->key, *RedactionPatches::key(m->annotations()[0]));
        QVERIFY(std::abs(qGray(out.pixel(240, 170)) - 128) < 20);                 // grey, not a check
        QVERIFY(qGray(out.pixel(60, 60)) < 5 || qGray(out.pixel(60, 60)) > 250);  // the old place is clear
        // Moves the clock past the time at which the drag's render was due, so whatever the
        // scheduler still holds for it runs while the model is alive.
        clock.advance(100ms);
        m->redactions().waitForRenders();
    }

    void patchesComeFromTheUnannotatedImage() {
        auto m = m_fx->model(solidImage(300, 200, Qt::white));
        Annotation red = Annotation::make(AnnotationKind::rectangle, {50, 50}, {150, 150}, ToolStyle{});
        red.style.filled = true;
        red.style.color = RGBAColor{1, 0, 0, 1};
        // The red square lies below both blurs. A patch filtered from the drawn picture would pick
        // up red, so purely white patches prove that the source was the bare image.
        m->annotationList().add(red);
        m->annotationList().add(redaction(AnnotationKind::blur, QRectF(40, 40, 130, 130)));
        m->annotationList().add(
            redaction(AnnotationKind::blur, QRectF(60, 60, 130, 130)));  // overlapping: no compounding
        m->prepareRedactionsForExport();
        for (const RedactionPatch &p : m->redactions().patches()) {
            const QImage px = p.image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < px.height(); ++y) {
                for (int x = 0; x < px.width(); ++x) QCOMPARE(px.pixel(x, y), qRgb(255, 255, 255));
            }
        }
    }

    void destroyingTheModelWithRendersQueuedIsSafe() {
        ManualClock clock;
        // The patch maker captures the semaphores by reference on the render thread, so they are
        // declared before the model and destroyed after it.
        QSemaphore started, release;
        auto m = m_fx->model(checkerboard(400, 300));
        m->redactions().setScheduler(clock.scheduler());
        m->redactions().setPatchMaker([&](const QImage &s, const QSizeF &size, AnnotationKind k, const QRectF &r,
                                          double st, const RedactionKey &key) {
            started.release();
            release.acquire();
            return RedactionPatches::make(s, size, k, r, st, key);
        });
        m->annotationList().add(redaction(AnnotationKind::blur, QRectF(10, 10, 50, 50)));
        m->annotationList().add(redaction(AnnotationKind::blur, QRectF(100, 10, 50, 50)));
        clock.advance(70ms);
        started.acquire();  // the first is rendering, the second waits on the queue
        // One permit for each of the two renders, given before the model is destroyed. Without
        // them a destructor that waits for the worker would hang on a render blocked in acquire().
        release.release(2);
        m.reset();
        clock.advance(100ms);  // nothing left to fire into
        // Delivers anything the finished render may still have posted, which must not reach the
        // destroyed store.
        QCoreApplication::processEvents();
    }

    // ---- the eyedropper's composite

    void compositeIsRefreshedWhenPatchesArrive() {
        ManualClock clock;
        auto m = clocked(solidImage(200, 100, Qt::blue), clock);
        // Counts how often the eyedropper asks for a composite, which is how the test sees whether
        // a kept one was reused.
        int renders = 0;
        m->eyedropper().setCompositeProvider([&](const QPoint &pixel) -> std::optional<QImage> {
            ++renders;
            return EditorExport::compositePixel(*m, pixel);
        });
        m->annotationList().add(redaction(AnnotationKind::blur, QRectF(20, 20, 100, 60)));
        m->eyedropper().sampleColor({60, 50});
        QCOMPARE(renders, 1);
        // Flattened images cover a redaction without a patch opaquely.
        QCOMPARE(m->eyedropper().sampledColor()->hex(), QStringLiteral("#808080"));
        clock.advance(70ms);
        m->redactions().waitForRenders();
        m->eyedropper().sampleColor({60, 50});
        // The same point is sampled again, so the second render is caused by the patch's arrival
        // and not by a new position. Blurred flat blue is still blue, so the colour changes from
        // the grey cover to #0000FF.
        QCOMPARE(renders, 2);
        QCOMPARE(m->eyedropper().sampledColor()->hex(), QStringLiteral("#0000FF"));
    }

    void samplingCompositeIgnoresTheCrop() {
        auto m = m_fx->model(solidImage(400, 300, Qt::white));
        Annotation spot = Annotation::make(AnnotationKind::rectangle, {300, 200}, {340, 240}, ToolStyle{});
        spot.style.filled = true;
        spot.style.color = RGBAColor{0, 0, 1, 1};
        m->annotationList().add(spot);
        m->setTool(EditorTool::crop);
        // The crop starts at (200, 100). Sample points stay in image coordinates: (320, 220) hits
        // the blue square directly, while adding the crop's offset would give (520, 320), outside
        // the image. (10, 10) lies outside the crop and must still be readable.
        m->crop().setPendingCrop(QRectF(200, 100, 200, 200));
        QVERIFY(m->applyCrop());
        m->eyedropper().setCompositeProvider(
            [&m](const QPoint &pixel) { return EditorExport::compositePixel(*m, pixel); });
        m->eyedropper().sampleColor({320, 220});
        QCOMPARE(m->eyedropper().sampledColor()->hex(), QStringLiteral("#0000FF"));
        m->eyedropper().sampleColor({10, 10});
        QCOMPARE(m->eyedropper().sampledColor()->hex(), QStringLiteral("#FFFFFF"));
    }

    // ---- what an export shows

    // No pixel of the original survives inside a blurred or pixelated area:
    // at 1x and 2x, at the image's edges, and when a patch cannot be made.
    void exportNeverShowsRedactedPixels_data() {
        QTest::addColumn<AnnotationKind>("kind");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("fail");
        // Two kinds, two scales and four cases make 16 rows. The corner and edge areas reach
        // beyond the 320 × 240 image, so their visible parts are 70 × 40 and 20 × 220 points.
        for (AnnotationKind kind : {AnnotationKind::blur, AnnotationKind::pixelate}) {
            const QString name = AnnotationKinds::rawValue(kind);
            for (double scale : {1.0, 2.0}) {
                const QString at = QStringLiteral(" %1x").arg(scale);
                QTest::newRow(qPrintable(name + at + " inside")) << kind << scale << QRectF(60, 50, 120, 80) << false;
                QTest::newRow(qPrintable(name + at + " over the corner"))
                    << kind << scale << QRectF(-20, -30, 90, 70) << false;
                QTest::newRow(qPrintable(name + at + " along the right edge"))
                    << kind << scale << QRectF(300, 20, 120, 260) << false;
                QTest::newRow(qPrintable(name + at + " patch failed"))
                    << kind << scale << QRectF(60, 50, 120, 80) << true;
            }
        }
    }
    void exportNeverShowsRedactedPixels() {
        QFETCH(AnnotationKind, kind);
        QFETCH(double, scale);
        QFETCH(QRectF, rect);
        QFETCH(bool, fail);
        const QImage source = checkerboard(320, 240, scale);
        auto m = m_fx->model(source);
        if (fail) {
            // A maker that returns nothing forces the fallback, an opaque cover in place of the
            // patch, which has to pass the same pixel checks as a real one.
            m->redactions().setPatchMaker([](auto &&...) { return std::optional<RedactionPatch>(); });
        }
        Annotation a = redaction(kind, rect, 3);
        m->annotationList().add(a);
        const QImage out = EditorExport::renderImage(*m).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(out.size(), source.size());
        if (fail) QVERIFY(m_fx->log().contains(QStringLiteral("redaction without a patch")));

        const QPainterPath shape = CanvasGeometry::continuousRoundedRect(rect, 4);
        // Pixels cut by the rounded outline may go either way.
        auto inside = [&](int x, int y) {
            // Asks whether a square of 2 × 2 pixels around the pixel's centre lies in the outline.
            // That keeps half a pixel clear on every side, so pixels blended along the edge are
            // skipped at either scale.
            const QPointF centre((x + 0.5) / scale, (y + 0.5) / scale);
            return shape.contains(QRectF(centre - QPointF(1, 1) / scale, QSizeF(2, 2) / scale));
        };
        int checked = 0;
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                if (!inside(x, y)) continue;
                // Every pixel is opaque and far from the original check, and
                // the checks' contrast is gone (a translucent veil keeps it).
                const QRgb pixel = out.pixel(x, y);
                // Compares with the left neighbour only when that one is inside too; otherwise the
                // area's own border would count as contrast. Unfiltered checks differ by 255, and
                // under a half transparent veil by about 127, well over the limit of 60.
                const int contrast =
                    x > 0 && inside(x - 1, y) ? std::abs(qGray(pixel) - qGray(out.pixel(x - 1, y))) : 0;
                // Mid grey is about 127 from both black and white, so a distance under 60 means
                // the pixel still leans towards its original value.
                if (qAlpha(pixel) != 255 || std::abs(qGray(pixel) - qGray(source.pixel(x, y))) < 60 || contrast > 60) {
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) shows the original").arg(x).arg(y)));
                }
                ++checked;
            }
        }
        // Guards against an outline test that rejects everything and lets the loop pass without
        // looking. The smallest visible area, the corner at 1x, still has about 2,700 pixels
        // inside.
        QVERIFY(checked > 1000);
        // The original stays outside.
        const QPoint outside = rect.right() < 250 ? QPoint(int(300 * scale), int(200 * scale)) : QPoint(5, 200);
        // Exact equality, with no tolerance: the patch image is larger than the area by its
        // margin, and none of that margin may alter the picture outside.
        QCOMPARE(out.pixel(outside), source.pixel(outside));
    }
};

#include "testing/TestMain.h"
// The generated moc source is included after the class because a class with Q_OBJECT defined in a
// .cpp file needs its meta-object code compiled in the same unit.
QUIBRA_TEST_MAIN(TestRedaction)
#include "tst_redaction.moc"
