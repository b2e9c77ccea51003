#include "scroll/ScrollbarGauge.h"
#include "scroll/ScrollbarPosition.h"

#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

const QColor kPage(Qt::white);
const QColor kTrack(252, 252, 252);
const QColor kThumb(139, 139, 139);

// A strip 40 columns wide and 400 rows tall: page content on the left and,
// unless `bar` is false, a classic scrollbar at columns 20–34 over rows
// 10–390 (arrow glyphs in its buttons) with its thumb at `thumbTop`,
// `thumbLength` rows, drawn with a softened row at either end.
QImage strip(int thumbTop, int thumbLength, bool bar = true) {
    QImage image(40, 400, QImage::Format_RGB32);
    image.fill(kPage);
    QPainter p(&image);
    if (bar) {
        p.fillRect(20, 10, 15, 380, kTrack);
        p.fillRect(25, 16, 5, 3, kThumb);   // the up arrow
        p.fillRect(25, 381, 5, 3, kThumb);  // the down arrow
        p.fillRect(23, thumbTop, 9, thumbLength, kThumb);
        p.fillRect(24, thumbTop - 1, 7, 1, QColor(200, 200, 200));
        p.fillRect(24, thumbTop + thumbLength, 7, 1, QColor(200, 200, 200));
    }
    p.end();
    return image;
}

}  // namespace

Q_DECLARE_METATYPE(QImage)

class TestScrollbarGauge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The thumb is found on a track that spans the area, and nowhere else:
    // not in page content, not on a bar shorter than the area.
    void read_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("areaTop");
        QTest::addColumn<int>("areaBottom");
        QTest::addColumn<int>("top");  // -1: no scrollbar read
        QTest::addColumn<int>("length");
        QTest::newRow("classic bar") << strip(120, 50) << 40 << 360 << 120 << 50;
        QTest::newRow("thumb at the top of its track") << strip(26, 50) << 40 << 360 << 26 << 50;
        QTest::newRow("no scrollbar") << strip(120, 50, false) << 40 << 360 << -1 << 0;
        QTest::newRow("bar shorter than the area") << strip(120, 50) << 0 << 400 << -1 << 0;
        QImage stripes = strip(0, 0, false);
        {
            QPainter p(&stripes);
            for (int y = 37; y < stripes.height(); y += 40) p.fillRect(0, y, stripes.width(), 3, QColor(204, 221, 238));
        }
        QTest::newRow("a striped page") << stripes << 40 << 360 << -1 << 0;
        QImage overText = strip(120, 50, false);
        {
            // A thumb over page text (an overlay scrollbar): the rows around
            // it are no track of one colour.
            QPainter p(&overText);
            for (int y = 20; y < 390; y += 18) p.fillRect(18, y, 20, 9, Qt::black);
            p.fillRect(23, 120, 9, 50, kThumb);
        }
        QTest::newRow("thumb over page text") << overText << 40 << 360 << -1 << 0;
    }
    void read() {
        QFETCH(QImage, image);
        QFETCH(int, areaTop);
        QFETCH(int, areaBottom);
        QFETCH(int, top);
        const auto thumb = ScrollbarGauge::read(image, areaTop, areaBottom);
        QCOMPARE(thumb.has_value(), top >= 0);
        if (!thumb) return;
        QCOMPARE(thumb->top, top);
        QTEST(thumb->length, "length");
        QCOMPARE(thumb->barTop, 10);
        QCOMPARE(thumb->barBottom, 390);
        QVERIFY(std::abs(thumb->centre - (top + 25)) < 0.6);
    }

    // Chromium's window (1400 x 900 at 40,60, its own frame) over a bare
    // desktop, the area 60,170 to 1410,940 on base-passwd's page: the strip
    // beside the area, at the page's top and end. The frame's edge, columns
    // of one colour the window's height with the desktop above and below,
    // is no scrollbar; the page's own, whose arrows split its thumb into
    // narrower groups of columns there, is read.
    void windowEdgeOverABareDesktop_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("top");
        QTest::newRow("page top") << "page-top.png" << 166;
        QTest::newRow("page end") << "page-end.png" << 826;
    }
    void windowEdgeOverABareDesktop() {
        QFETCH(QString, file);
        const QImage strip(QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/chromium-window-edge/") + file);
        QVERIFY(!strip.isNull());
        const auto thumb = ScrollbarGauge::read(strip, 170, 940);
        QVERIFY(thumb);
        QTEST(thumb->top, "top");
        QCOMPARE(thumb->length, 111);
        QCOMPARE(thumb->barTop, 147);
        QCOMPARE(thumb->barBottom, 956);
    }

    // The thumb's move scaled by bar ÷ thumb; readings of another bar or
    // thumb size give no travel, and a thumb pressed shorter at an end
    // still tells a page that moved.
    void travelAndMove() {
        const auto a = *ScrollbarGauge::read(strip(120, 50), 40, 360);
        const auto b = *ScrollbarGauge::read(strip(140, 50), 40, 360);
        QCOMPARE(*ScrollbarGauge::travel(a, b), 20 * 380.0 / 50);
        QCOMPARE(*ScrollbarGauge::travel(b, a), -20 * 380.0 / 50);
        const auto shorter = *ScrollbarGauge::read(strip(300, 46), 40, 360);
        QVERIFY(!ScrollbarGauge::travel(a, shorter));
        QVERIFY(ScrollbarGauge::moved(a, shorter));
        QVERIFY(!ScrollbarGauge::moved(a, a));
        QVERIFY(ScrollbarGauge::moved(a, b));
    }

    // A candidate is picked only when it alone lies within the tolerance.
    void pick() {
        const std::vector<int> fits{27, 58, 89, 120, 151};
        QCOMPARE(ScrollbarGauge::pick(fits, 126, 14), std::optional<int>(120));
        QCOMPARE(ScrollbarGauge::pick(fits, 105, 17), std::optional<int>());  // 89 and 120 both within
        QCOMPARE(ScrollbarGauge::pick(fits, 300, 14), std::optional<int>());
        QCOMPARE(ScrollbarGauge::pick({}, 120, 14), std::optional<int>());
    }

    // A browser's thumb sits on whole rows, 21.6 page rows to a thumb row:
    // the difference of two readings is off by up to a thumb row, tens of
    // page rows. Read against the line through the frames whose position
    // is known, the page's last step (73 rows, where a repeated table fits
    // 42, 73 or 104) is told to within half a thumb row.
    void positionFromTheFittedLine() {
        const auto thumbAt = [](double y) {
            ScrollbarGauge::Thumb t{22, int(std::lround(37 + y / 21.6)), 24, 22, 582, 0};
            t.centre = t.top + 12.0;
            return t;
        };
        ScrollbarPosition line(thumbAt(0));
        QVERIFY(!line.position(thumbAt(0)));
        double y = 0;
        for (int k = 0; k < 30; ++k, y += 360) line.add(y, thumbAt(y));
        y -= 360;
        QVERIFY(line.learnt());
        const double truth = y + 73;
        const auto at = line.position(thumbAt(truth));
        QVERIFY(at);
        const double tolerance = line.tolerance(*at);
        QVERIFY(std::abs(*at - truth) <= tolerance);
        QCOMPARE(ScrollbarGauge::pick({42, 73, 104}, *at - y, tolerance), std::optional<int>(73));
        // A thumb of another size (another scrollbar) is not read.
        ScrollbarGauge::Thumb other = thumbAt(truth);
        other.length = 40;
        QVERIFY(!line.position(other));
    }

    // A long page under a thumb held at its least length (24 rows on a
    // 522-row track), drawn as a browser draws it: on the whole row at or
    // above its exact place, or on the nearest, and exactly at the track's
    // end once the page has ended. The last step (73 rows, where a repeated
    // table fits 42, 73 or 104) is told from the end of the track, where the
    // line fitted through rounded-down rows reads half a thumb row long.
    void thumbAtTheEndOfItsTrack_data() {
        QTest::addColumn<bool>("roundedDown");
        QTest::newRow("thumb drawn on the row above") << true;
        QTest::newRow("thumb drawn on the nearest row") << false;
    }
    void thumbAtTheEndOfItsTrack() {
        QFETCH(bool, roundedDown);
        constexpr double kEnd = 10753, kRange = 498;
        const auto thumbAt = [&](double y) {
            const double exact = y * kRange / kEnd;
            ScrollbarGauge::Thumb t{690, 41 + int(roundedDown ? std::floor(exact) : std::lround(exact)), 24, 26, 587};
            t.centre = t.top + 12.0;
            return t;
        };
        ScrollbarPosition line(thumbAt(0));
        double y = 0;
        for (int k = 0; k < 5; ++k, y += 120) line.add(y, thumbAt(y));
        for (; y <= kEnd - 73; y += 480) line.add(y, thumbAt(y));
        y -= 480;
        QCOMPARE(kEnd - y, 73.0);
        const ScrollbarGauge::Thumb end = thumbAt(kEnd);
        QCOMPARE(end.top + end.length, 41 + int(kRange) + 24);  // against the end of the track
        const auto atEnd = line.read(end, true);
        QVERIFY(atEnd);
        QCOMPARE(ScrollbarGauge::pick({42, 73, 104}, atEnd->position - y, atEnd->tolerance), std::optional<int>(73));
        // Read as if anywhere along the track, the window is wider than
        // the table's row, and rows drawn rounded down leave 73 and 104 in it.
        const auto along = line.read(end, false);
        QVERIFY(std::abs(along->position - y - 73) <= along->tolerance);
        if (roundedDown) QVERIFY(!ScrollbarGauge::pick({42, 73, 104}, along->position - y, along->tolerance));
    }
    // The stitched length against the thumb's travel: a page of 3,500 rows
    // under a view of 560, thumbs drawn on whole rows. A stretch stitched
    // 553 rows too tall (blank rows placed by the command alone) disagrees;
    // the right length agrees; the last frame's thumb pressed shorter at the
    // track's end and a frame left out are passed over for earlier frames.
    void rangeAgainstTheStitch_data() {
        QTest::addColumn<int>("extra");         // rows the stitch put in too many
        QTest::addColumn<bool>("lastPressed");  // the last thumb reads shorter
        QTest::addColumn<bool>("agrees");
        QTest::newRow("right length") << 0 << false << true;
        QTest::newRow("right length, a row off") << 1 << false << true;
        QTest::newRow("553 rows too tall") << 553 << false << false;
        QTest::newRow("553 rows too tall, last thumb pressed") << 553 << true << false;
        QTest::newRow("400 rows too short, last thumb pressed") << -400 << true << false;
    }
    void rangeAgainstTheStitch() {
        QFETCH(int, extra);
        QFETCH(bool, lastPressed);
        QFETCH(bool, agrees);
        constexpr double kPage = 3500, kView = 560, kBar = 561;
        const int length = int(std::lround(kBar * kView / kPage));
        const auto thumbAt = [&](double y) {
            ScrollbarGauge::Thumb t{690, 26 + int(std::floor(y * kBar / kPage)), length, 26, 26 + int(kBar)};
            t.centre = t.top + length / 2.0;
            return std::optional<ScrollbarGauge::Thumb>(t);
        };
        std::vector<std::optional<ScrollbarGauge::Thumb>> thumbs;
        std::vector<std::optional<int>> positions;
        for (int y = 0; y <= kPage - kView; y += 490) {
            thumbs.push_back(thumbAt(y));
            // The stitch went wrong at the second seam: every frame from the
            // third on sits `extra` rows off.
            positions.push_back(y + (thumbs.size() > 2 ? extra : 0));
        }
        positions[3].reset();  // left out of the result
        if (lastPressed) thumbs.back()->length -= 4;
        const auto check = ScrollbarGauge::checkRange(thumbs, positions);
        QVERIFY(check);
        QCOMPARE(check->frame, int(thumbs.size()) - (lastPressed ? 2 : 1));
        QCOMPARE(check->agrees(), agrees);
        // No thumb at the first frame, or no frame but the first: no check.
        auto none = thumbs;
        none[0].reset();
        QVERIFY(!ScrollbarGauge::checkRange(none, positions));
        QVERIFY(!ScrollbarGauge::checkRange({thumbs[0]}, {0}));
    }

    // A bar with step buttons: the thumb moves along the track between
    // them, so bar ÷ thumb reads the page about a tenth short over its
    // length. The scale measured on the steps the rows established reads
    // it right, and still finds a stretch placed by the command alone that
    // is a frame's worth of blank rows off (that step is left out of the
    // measurement).
    void rangeWithAMeasuredScale_data() {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("agrees");
        QTest::newRow("right length") << 0 << true;
        QTest::newRow("840 rows too tall") << 840 << false;
        QTest::newRow("840 rows too short") << -840 << false;
    }
    void rangeWithAMeasuredScale() {
        QFETCH(int, extra);
        QFETCH(bool, agrees);
        // As read at scale 2 on a long reference page: a bar of 840 rows
        // with a thumb of 32 (the view's share of the whole bar) moving 734
        // rows over 21 416 rows of page.
        constexpr double kPage = 22256, kView = 840, kButton = 37;
        constexpr int kBarTop = 22, kBar = 840;
        const double track = kBar - 2 * kButton;
        const int length = int(std::lround(kBar * kView / kPage));
        const auto thumbAt = [&](double y) {
            const double top = kBarTop + kButton + y * (track - length) / (kPage - kView);
            ScrollbarGauge::Thumb t{63, int(std::floor(top)), length, kBarTop, kBarTop + kBar};
            t.centre = top + length / 2.0;
            return std::optional<ScrollbarGauge::Thumb>(t);
        };
        std::vector<std::optional<ScrollbarGauge::Thumb>> thumbs;
        std::vector<std::optional<int>> positions, established;
        for (int y = 0; y <= kPage - kView; y += 480) {
            thumbs.push_back(thumbAt(y));
            // The fifth step was placed by the command alone, `extra` rows
            // off; every frame after it sits off by as much.
            positions.push_back(y + (thumbs.size() > 5 ? extra : 0));
            established.push_back(thumbs.size() == 1 || thumbs.size() == 5 ? std::nullopt : std::optional<int>(480));
        }
        if (extra == 0) QVERIFY(!ScrollbarGauge::checkRange(thumbs, positions)->agrees());
        const auto scale = ScrollbarGauge::calibratedScale(thumbs, established);
        QVERIFY(scale);
        QVERIFY(std::abs(*scale - (kPage - kView) / (track - length)) < 0.5);
        QCOMPARE(ScrollbarGauge::checkRange(thumbs, positions, scale)->agrees(), agrees);
        // Steps moving the thumb too little to measure a scale on: none.
        QVERIFY(!ScrollbarGauge::calibratedScale({thumbs[0], thumbs[1]}, {std::nullopt, 480}));
    }
};

QTEST_GUILESS_MAIN(TestScrollbarGauge)
#include "tst_scrollbar_gauge.moc"
