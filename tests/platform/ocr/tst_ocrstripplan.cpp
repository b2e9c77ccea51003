// Where images are cut into strips for the engine: in a gap between text
// lines when there is one near, with a wide overlap when there is none, and
// never with a row left out or owned twice.
#include "platform/ocr/OcrStripPlan.h"

#include <QPainter>
#include <QTest>

#include <algorithm>

#include <cstring>

namespace {

// A grey page with dark bars (stand-ins for text lines) over rows
// [top, bottom) of each pair; `striped`: no two neighbouring rows alike.
QImage pageWithBars(int height, const std::vector<std::pair<int, int>> &bars, bool striped = false, int width = 400) {
    QImage page(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) std::memset(page.scanLine(y), striped && (y % 2) ? 236 : 248, page.width());
    for (const auto &[top, bottom] : bars) {
        for (int y = top; y < bottom; ++y) {
            uchar *row = page.scanLine(y);
            for (int x = 20; x < page.width() - 20; x += 3) row[x] = uchar(40 + (y * 7 + x) % 50);
        }
    }
    return page;
}

// Text lines of 18 rows every 30 rows down the whole page, but for a gap of
// `gapRows` that starts at `gapTop`.
std::vector<std::pair<int, int>> linesAround(int height, int gapTop, int gapRows) {
    std::vector<std::pair<int, int>> bars;
    for (int top = 10; top + 18 < height; top += 30) {
        if (top + 18 > gapTop && top < gapTop + gapRows) continue;
        bars.push_back({top, top + 18});
    }
    return bars;
}

// Each line is whole in the one strip that owns it (holds its centre row).
void verifyLinesWhole(const std::vector<OcrStrip> &strips, const std::vector<std::pair<int, int>> &bars) {
    for (const auto &[top, bottom] : bars) {
        const int centre = (top + bottom) / 2;
        const auto owner = std::find_if(strips.begin(), strips.end(), [centre](const OcrStrip &s) {
            return s.ownFrom <= centre && centre < s.ownTo;
        });
        QVERIFY(owner != strips.end());
        QVERIFY2(owner->top <= top && bottom <= owner->top + owner->height,
                 qPrintable(QStringLiteral("line %1-%2 cut by strip %3-%4")
                                .arg(top)
                                .arg(bottom)
                                .arg(owner->top)
                                .arg(owner->top + owner->height)));
    }
}

void verifyCoversEveryRowOnce(const std::vector<OcrStrip> &strips, int height) {
    QVERIFY(!strips.empty());
    QCOMPARE(strips.front().top, 0);
    QCOMPARE(strips.front().ownFrom, 0);
    QCOMPARE(strips.back().top + strips.back().height, height);
    QCOMPARE(strips.back().ownTo, height);
    for (size_t i = 0; i < strips.size(); ++i) {
        const OcrStrip &s = strips[i];
        QVERIFY(s.top <= s.ownFrom && s.ownFrom < s.ownTo && s.ownTo <= s.top + s.height);
        if (i > 0) QCOMPARE(s.ownFrom, strips[i - 1].ownTo);
    }
}

}  // namespace

class TestOcrStripPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void smallImagesStayWhole() {
        const QImage page = pageWithBars(300, linesAround(300, 150, 40));
        const std::vector<OcrStrip> strips = OcrStripPlan::plan(page, 2);
        QCOMPARE(strips.size(), size_t(1));
        verifyCoversEveryRowOnce(strips, 300);
    }

    // Height alone cuts only images taller than wide: a 4K screen is read
    // whole (a cut there only reads the lines near it twice), a Scroll Snip
    // of the same height in two strips.
    void screensStayWholeTallImagesAreCut_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("strips");
        QTest::newRow("4K screen") << QSize(3840, 2160) << 1;
        QTest::newRow("portrait 4K screen") << QSize(2160, 3840) << 2;
        QTest::newRow("snip as tall as a 4K screen") << QSize(1500, 2160) << 2;
        QTest::newRow("square past one strip") << QSize(2500, 2500) << 1;
    }
    void screensStayWholeTallImagesAreCut() {
        QFETCH(QSize, size);
        QFETCH(int, strips);
        const QImage page = pageWithBars(size.height(), linesAround(size.height(), 1000, 60), false, size.width());
        const std::vector<OcrStrip> plan = OcrStripPlan::plan(page, 1);
        QCOMPARE(int(plan.size()), strips);
        verifyCoversEveryRowOnce(plan, size.height());
    }

    // Two bands of a 1080-row page: the cut falls in a gap between lines
    // near the middle of the text, the strips overlap by little, and no line
    // is cut.
    void cutsInTheGapBetweenLines() {
        const auto bars = linesAround(1080, 580, 40);
        const QImage page = pageWithBars(1080, bars);
        const std::vector<OcrStrip> strips = OcrStripPlan::plan(page, 2);
        QCOMPARE(strips.size(), size_t(2));
        verifyCoversEveryRowOnce(strips, 1080);
        const int cut = strips[0].ownTo;
        QVERIFY2(cut > 400 && cut < 680, qPrintable(QString::number(cut)));
        for (const auto &[top, bottom] : bars) QVERIFY2(cut < top || cut >= bottom, qPrintable(QString::number(cut)));
        QVERIFY(strips[0].top + strips[0].height - strips[1].top < 100);
        verifyLinesWhole(strips, bars);
    }

    // A short label's straight stems repeat row after row like a gap; the
    // cut may fall there, and the label is still whole in its strip.
    void aCutThroughALabelsStemsKeepsItWhole() {
        QImage page = pageWithBars(1080, {}, true);
        // "Hill" at 30 px: 22 rows of stems, the only repeated rows there are.
        const std::pair<int, int> label{528, 558};
        for (int y = label.first; y < label.second; ++y) {
            uchar *row = page.scanLine(y);
            std::memset(row, 240, page.width());
            for (int x = 30; x < 90; x += 12) row[x] = row[x + 1] = row[x + 2] = 30;
        }
        const std::vector<OcrStrip> strips = OcrStripPlan::plan(page, 2);
        QCOMPARE(strips.size(), size_t(2));
        verifyCoversEveryRowOnce(strips, 1080);
        verifyLinesWhole(strips, {label});
    }

    // Without a gap (a background whose rows all differ), the strips overlap
    // by the wide margin around the wanted cut.
    void overlapsWideWhereNoGapIsNear() {
        const auto bars = linesAround(1080, 0, 0);
        const QImage page = pageWithBars(1080, bars, true);
        const std::vector<OcrStrip> strips = OcrStripPlan::plan(page, 2);
        QCOMPARE(strips.size(), size_t(2));
        verifyCoversEveryRowOnce(strips, 1080);
        QCOMPARE(strips[0].top + strips[0].height - strips[1].top, OcrStripPlan::kFallbackOverlap);
        verifyLinesWhole(strips, bars);
    }

    // Tall images are cut into strips of at most the strip height (plus
    // the overlaps) whatever the number of bands asked for.
    void tallImagesAreCutIntoStrips() {
        const QImage page = pageWithBars(7000, linesAround(7000, 0, 0));
        for (const int bands : {1, 2, 4}) {
            const std::vector<OcrStrip> strips = OcrStripPlan::plan(page, bands);
            QCOMPARE(strips.size(), size_t(std::max(4, bands)));
            verifyCoversEveryRowOnce(strips, 7000);
            verifyLinesWhole(strips, linesAround(7000, 0, 0));
            for (const OcrStrip &s : strips)
                QVERIFY(s.height <= OcrStripPlan::kStripHeight + OcrStripPlan::kFallbackOverlap);
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOcrStripPlan)
#include "tst_ocrstripplan.moc"
