#include "NoisePage.h"
#include "SyntheticPage.h"

#include "scroll/MotionModelBuilder.h"
#include "scroll/PageMotionAnalyzer.h"

#include <QTest>

using namespace PageMotionAnalyzer;

namespace {

std::vector<BlockMotion> cells(int cols, int rows, BlockMotion fill = BlockMotion::content) {
    return std::vector<BlockMotion>(size_t(cols) * rows, fill);
}

void setRows(std::vector<BlockMotion> &m, int cols, int from, int to, BlockMotion v) {
    for (int r = from; r < to; ++r)
        for (int c = 0; c < cols; ++c) m[size_t(r) * cols + c] = v;
}

void setBlock(std::vector<BlockMotion> &m, int cols, int r0, int c0, int h, int w, BlockMotion v) {
    for (int r = r0; r < r0 + h; ++r)
        for (int c = c0; c < c0 + w; ++c) m[size_t(r) * cols + c] = v;
}

}  // namespace

// A page with a 48-row sticky header and a 40-row sticky footer in a
// 333-row viewport (neither band edge on a cell edge).
static SyntheticPageSpec stickyBandsSpec(int width) {
    SyntheticPageSpec spec;
    spec.width = width;
    spec.viewportHeight = 333;
    spec.contentHeight = 1600;
    spec.headerHeight = 48;
    spec.footerHeight = 40;
    spec.seed = 9;
    return spec;
}

class TestPageMotion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(SyntheticPage::loadFont(), "DejaVuSans.ttf is missing"); }

    void blockMotionRawValues() {
        QCOMPARE(blockMotionFromRaw(1), std::optional(BlockMotion::pinned));
        QVERIFY(!blockMotionFromRaw(3));
    }

    void headerNeedsTwoRowsAndStopsAtMaxBand() {
        const int cols = 30;
        auto m = cells(cols, 64);
        setRows(m, cols, 0, 1, BlockMotion::pinned);
        QCOMPARE(fixedBands(m, cols, 64).header, 0);  // one fixed row is no header
        setRows(m, cols, 0, 2, BlockMotion::pinned);
        QCOMPARE(fixedBands(m, cols, 64).header, 2);
        // Sparse rows are looked past, two at most.
        setRows(m, cols, 2, 4, BlockMotion::ambiguous);
        setRows(m, cols, 4, 6, BlockMotion::pinned);
        QCOMPARE(fixedBands(m, cols, 64).header, 6);
        setRows(m, cols, 60, 64, BlockMotion::pinned);
        QCOMPARE(fixedBands(m, cols, 64).footer, 4);

        auto tall = cells(cols, 100, BlockMotion::pinned);
        QCOMPARE(fixedBands(tall, cols, 100).header, 40);
        auto small = cells(cols, 8, BlockMotion::pinned);
        QCOMPARE(fixedBands(small, cols, 8).header, 4);
    }

    void sideInsets() {
        const int cols = 40, rows = 30;
        auto m = cells(cols, rows);
        setBlock(m, cols, 0, 0, rows, 3, BlockMotion::pinned);
        const Insets insets = PageMotionAnalyzer::sideInsets(m, cols, rows, 0, 0);
        QCOMPARE(insets.left, 3);
        QCOMPARE(insets.right, 0);
    }

    void floatingRegionSizes() {
        const int cols = 20, rows = 20;
        auto m = cells(cols, rows);
        setBlock(m, cols, 2, 2, 3, 4, BlockMotion::pinned);    // 12 cells, 3 × 4
        setBlock(m, cols, 10, 2, 1, 12, BlockMotion::pinned);  // 12 cells in one row
        setBlock(m, cols, 14, 2, 2, 5, BlockMotion::pinned);   // 10 cells
        m[size_t(16) * cols + 2] = BlockMotion::pinned;        // 11 with this one
        const auto regions = floatingRegions(m, cols, rows, 0, 0, 0, 0);
        QCOMPARE(regions.size(), size_t(1));
        QCOMPARE(regions[0], QRect(2, 2, 4, 3));
    }

    void toolbarBelowTheHeaderIsAbsorbed() {
        const int cols = 30, rows = 64;  // maxGap 4
        auto m = cells(cols, rows);
        setRows(m, cols, 0, 6, BlockMotion::pinned);
        setRows(m, cols, 6, 8, BlockMotion::ambiguous);       // clean gap of 2 rows
        setBlock(m, cols, 8, 0, 3, 10, BlockMotion::pinned);  // toolbar rows 8…10
        const Bands bands = fixedBands(m, cols, rows);
        QCOMPARE(bands.header, 6);
        const Bands merged = absorbFloatingRegions(m, cols, rows, bands, {});
        QCOMPARE(merged.header, 11);
        // Never beyond half the rows.
        auto deep = cells(cols, rows);
        setRows(deep, cols, 0, 6, BlockMotion::pinned);
        setBlock(deep, cols, 8, 0, 40, 10, BlockMotion::pinned);
        setRows(deep, cols, 6, 8, BlockMotion::ambiguous);
        QCOMPARE(absorbFloatingRegions(deep, cols, rows, {6, 0}, {}).header, 32);
    }

    void summaryAndContentFraction() {
        PageMotionModel model;
        model.scrollDelta = 8;
        model.motion = cells(4, 4, BlockMotion::ambiguous);
        QCOMPARE(model.summary(), QStringLiteral("delta 8px, content 0%"));
        model.scrollDelta = 320;
        model.headerHeight = 64;
        model.motion = cells(10, 100);
        setBlock(model.motion, 10, 0, 0, 1, 10, BlockMotion::pinned);
        model.motion[999] = BlockMotion::pinned;
        model.motion.resize(873 + 127);  // 989 content, 11 pinned
        QCOMPARE(model.summary(), QStringLiteral("delta 320px, header 64px, content 99%"));
        QVERIFY(qFuzzyCompare(model.contentFraction(), 989.0 / 1000.0));
    }

    void tooSmallOrUniformFramesGiveNoModel() {
        const QImage page = noisePage(200, 600, 3);
        QVERIFY(!analyze(page.copy(0, 0, 200, 63), page.copy(0, 10, 200, 63), page.copy(0, 20, 200, 63), 10));
        QImage flat(200, 200, QImage::Format_RGB32);
        flat.fill(Qt::white);
        QVERIFY(!analyze(flat, flat, flat, 40));
        QVERIFY(!measureTravel(flat, flat, QRectF(0, 0, 200, 200)));
        QVERIFY(!measureTravel(page, page, QRectF(0, 0, 63, 200)));
        QVERIFY(!measureTravel(page, page, QRectF(0, 0, 200, 63)));
    }

    void measureTravelToTheRow_data() {
        QTest::addColumn<int>("travel");
        for (int t : {0, 8, 37, 101, 150}) QTest::newRow(qPrintable(QString::number(t))) << t;
    }
    void measureTravelToTheRow() {
        QFETCH(int, travel);
        const QImage page = noisePage(240, 900, 5);
        const QImage a = page.copy(0, 100, 240, 300), b = page.copy(0, 100 + travel, 240, 300);
        const auto m = measureTravel(a, b, QRectF(0, 0, 240, 300));
        QVERIFY(m);
        QCOMPARE(m->delta, travel);
        QVERIFY(m->agreement > 0.5);
    }

    // A page with a sticky header and footer scrolled by an odd distance:
    // the model tells the travel to the row and both bands, to the row too,
    // although neither band edge falls on a cell edge.
    void analyzeFindsTravelAndBands() {
        const SyntheticPage page(stickyBandsSpec(400));
        const int travel = 117;
        const auto model = analyze(page.frame(300), page.frame(300 + travel), page.frame(300 + 2 * travel), travel);
        QVERIFY(model);
        QCOMPARE(model->scrollDelta, travel);
        // Each band reaches exactly to its edge, or over a few rows beside it
        // that are the same in every frame; never short of it.
        QVERIFY2(model->headerHeight >= 48 && model->headerHeight <= 56, qPrintable(model->summary()));
        QVERIFY2(model->footerHeight >= 40 && model->footerHeight <= 48, qPrintable(model->summary()));
        QVERIFY(model->contentFraction() > 0.45);
        const auto pair = analyzePair(page.frame(300), page.frame(300 + travel), travel);
        QVERIFY(pair);
        QCOMPARE(pair->scrollDelta, travel);
    }

    // A floating region stays still in its pixels while the page moves past
    // it. A patch whose cells keep their mean brightness but not their
    // pixels (similar short lines after a scroll) is no floating region.
    void floatingRegionsKeepTheirPixels_data() {
        QTest::addColumn<bool>("samePixels");
        QTest::newRow("a floating button") << true;
        QTest::newRow("cells alike only on average") << false;
    }
    void floatingRegionsKeepTheirPixels() {
        QFETCH(bool, samePixels);
        const QImage page = noisePage(320, 900, 41).convertToFormat(QImage::Format_RGB32);
        const int travel = 64;
        std::vector<QImage> frames;
        for (int k = 0; k < 3; ++k) {
            QImage frame = page.copy(0, k * travel, 320, 240);
            // A checkerboard of 2-pixel squares at the same place in every
            // frame: its phase alternates where only the average stays.
            const int phase = samePixels ? 0 : k % 2;
            for (int y = 96; y < 144; ++y)
                for (int x = 160; x < 208; ++x)
                    frame.setPixel(x, y, ((x / 2 + y / 2 + phase) % 2) ? qRgb(120, 120, 120) : qRgb(20, 20, 20));
            frames.push_back(frame);
        }
        const auto model = analyze(frames[0], frames[1], frames[2], travel);
        QVERIFY(model);
        QCOMPARE(model->scrollDelta, travel);
        QVERIFY2(model->floatingRegions.size() == size_t(samePixels ? 1 : 0), qPrintable(model->summary()));
    }

    // A frame a few columns wider than the others (still the same cells):
    // the extra columns play no part, and the narrower frames are read only
    // within their own rows.
    void analyzeFramesOfSlightlyDifferentWidths() {
        const SyntheticPage page(stickyBandsSpec(404));
        const int travel = 117;
        const QImage a = page.frame(300), b = page.frame(300 + travel), c = page.frame(300 + 2 * travel);
        const int w = a.width() - 4;
        QCOMPARE(w % 8, 0);
        const QImage bn = b.copy(0, 0, w, b.height()), cn = c.copy(0, 0, w, c.height());
        const auto reference = analyze(a.copy(0, 0, w, a.height()), bn, cn, travel);
        QVERIFY(reference);
        QImage wide = a;
        for (int y = 0; y < wide.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(wide.scanLine(y));
            for (int x = w; x < wide.width(); ++x) line[x] = qRgb(255, 0, 0);
        }
        const auto model = analyze(wide, bn, cn, travel);
        QVERIFY(model);
        QCOMPARE(model->scrollDelta, reference->scrollDelta);
        QCOMPARE(model->headerHeight, reference->headerHeight);
        QCOMPARE(model->footerHeight, reference->footerHeight);
    }

    void manualModel() {
        SyntheticPageSpec spec;
        spec.width = 400;
        spec.viewportHeight = 500;
        spec.contentHeight = 2400;
        spec.headerHeight = 40;
        spec.seed = 12;
        const SyntheticPage page(spec);
        // Fewer than four frames: none.
        QVERIFY(!MotionModelBuilder::buildManualMotionModel({page.frame(0), page.frame(200), page.frame(400)}));
        // Travels of 200 px: the model tells them.
        const auto model = MotionModelBuilder::buildManualMotionModel(
            {page.frame(0), page.frame(200), page.frame(400), page.frame(600), page.frame(800)});
        QVERIFY(model);
        QCOMPARE(model->scrollDelta, 200);
        QCOMPARE(model->headerHeight, 40);
        // Travels below 80 px never qualify.
        std::vector<QImage> creeping;
        for (int i = 0; i < 6; ++i) creeping.push_back(page.frame(i * 50));
        QVERIFY(!MotionModelBuilder::buildManualMotionModel(creeping));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPageMotion)
#include "tst_page_motion.moc"
