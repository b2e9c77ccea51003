// How the stitcher decides a seam from exact pixels: repeated rows that fit
// several travels, fixed bars measured to the row, fixed columns, frames that
// are not exact copies, and a page that moved other than commanded.

#include "NoisePage.h"

#include "scroll/ExactSeamMatch.h"
#include "scroll/FrameComparison.h"
#include "scroll/LayoutShiftMatch.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/StickyBands.h"
#include "scroll/StitchPipeline.h"
#include "scroll/WheelTravel.h"

#include <QPainter>
#include <QTest>

#include <random>

namespace {

// A page of unique noise with a block of one tile of noise repeated down the
// page in the middle: [0, 300) unique, [300, 300 + repeats × period) the
// tile again and again, then unique again.
QImage repeatingPage(int width, int period, int repeats) {
    const QImage top = noisePage(width, 300, 11), tile = noisePage(width, period, 12),
                 bottom = noisePage(width, 600, 13);
    QImage page(width, 300 + period * repeats + 600, QImage::Format_RGB32);
    QPainter p(&page);
    p.drawImage(0, 0, top);
    for (int k = 0; k < repeats; ++k) p.drawImage(0, 300 + k * period, tile);
    p.drawImage(0, 300 + period * repeats, bottom);
    return page;
}

std::vector<QImage> cut(const QImage &page, const std::vector<int> &offsets, int height) {
    std::vector<QImage> frames;
    for (int o : offsets) frames.push_back(page.copy(0, o, page.width(), height));
    return frames;
}

// What exact seams give for frames cut at these offsets (no bars).
QImage truth(const QImage &page, const std::vector<int> &offsets, int height) {
    return page.copy(0, offsets.front(), page.width(), offsets.back() - offsets.front() + height);
}

QImage plain(const QImage &image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

// A fixed bar: a coloured band with text-like noise in its middle rows and
// plain rows above and below it, like a site's header with padding.
QImage bar(int width, int height, unsigned seed) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(20, 60, 110));
    const QImage text = noisePage(width / 2, height / 3, seed);
    QPainter(&img).drawImage(16, height / 3, text);
    return img;
}

// Lines of text-like noise on white, each `line` rows tall with `gap` plain
// rows under it; line k is drawn `shift(k)` rows higher than the page's
// layout puts it: a layout moved by a fraction of a row, each line rounded
// its own way.
template <typename Shift>
QImage linedPage(int width, int height, int line, int gap, unsigned seed, Shift shift) {
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int k = 0, y = 8; y + line < height + 64; ++k, y += line + gap)
        p.drawImage(12, y - shift(k), noisePage(width - 24, line, seed + unsigned(k)));
    return page;
}

}  // namespace

class TestSeamChoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two frames whose whole overlap lies in a run of identical blocks: the
    // pixels fit every travel that moves by whole blocks. Manual capture has
    // nothing else to go on and must not call any of them certain; automatic
    // capture's commanded distance rules out the blocks it does not allow.
    void repeatedRowsLeaveTheSeamOpen() {
        const int period = 40;
        const QImage page = repeatingPage(200, period, 20);
        const std::vector<int> offsets{320, 380};  // both frames inside the repeats
        const auto frames = cut(page, offsets, 300);

        const auto raw = ScrollStitcher::stitch(frames, {}, std::nullopt, 1.0);
        QVERIFY(raw.ok());
        QCOMPARE(raw.value().uncertainSeams, 1);
        QCOMPARE(raw.value().seams[0].seam.decision, SeamDecision::ambiguous);
        QVERIFY(!raw.value().seams[0].seam.isCertain());
        // Manual capture cuts at the best confirmed travel and counts the
        // seam as uncertain, for the user to be told.
        const auto manual = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY(manual.ok());
        QCOMPARE(manual.value().uncertainSeams, 1);

        // Automatic capture cuts at the commanded 60 px; the last frame may
        // have moved less than commanded (the page ended), so 20 px stays
        // possible and the seam is not called certain.
        const auto automatic = StitchPipeline::finishAuto(frames, {0, 60}, 1.0, 300, std::nullopt, 1.0);
        QVERIFY(automatic.ok());
        QCOMPARE(automatic.value().uncertainSeams, 1);
        QCOMPARE(plain(automatic.value().image), truth(page, offsets, 300));
        // Commanded 20 px: 60 px and beyond lie outside its tolerance (24 px).
        const std::vector<int> short20{320, 340};
        const auto ruled = StitchPipeline::finishAuto(cut(page, short20, 300), {0, 20}, 1.0, 300, std::nullopt, 1.0);
        QVERIFY(ruled.ok());
        QCOMPARE(ruled.value().uncertainSeams, 0);
        QCOMPARE(plain(ruled.value().image), truth(page, short20, 300));

        // Where the overlap reaches past the repeats, the rows single out the
        // travel.
        const std::vector<int> past{900, 960};
        const auto pair = ScrollStitcher::stitch(cut(page, past, 300), {}, std::nullopt, 1.0);
        QVERIFY(pair.ok());
        QCOMPARE(pair.value().uncertainSeams, 0);
        QCOMPARE(plain(pair.value().image), truth(page, past, 300));
    }

    // A bar is the run of rows identical in every frame; its edge is the
    // first row that differs in any frame, plain padding rows included.
    void fixedBarsToTheRow() {
        const QImage content = noisePage(240, 1400, 21);
        const QImage header = bar(240, 58, 22), footer = bar(240, 45, 23);
        std::vector<QImage> frames;
        for (int o : {0, 150, 330, 470}) {
            QImage f(240, 400, QImage::Format_RGB32);
            QPainter p(&f);
            p.drawImage(0, 58, content.copy(0, o, 240, 400 - 58 - 45));
            p.drawImage(0, 0, header);
            p.drawImage(0, 400 - 45, footer);
            p.end();
            frames.push_back(f);
        }
        using StickyBands::StickyEdge;
        QCOMPARE(StickyBands::measure(frames, StickyEdge::top, 64), 58);
        QCOMPARE(StickyBands::measure(frames, StickyEdge::bottom, 48), 45);
        const auto r = ScrollStitcher::stitch(frames, {}, std::nullopt, 1.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().headerHeight, 58);
        QCOMPARE(r.value().footerHeight, 45);
        QCOMPARE(r.value().uncertainSeams, 0);
        QCOMPARE(r.value().image.height(), 400 + 470);

        // A clock in the bar changes a few pixels in every frame: the exact
        // run stops at its top, and the estimate carries the bar to its edge.
        for (size_t i = 0; i < frames.size(); ++i) {
            QPainter p(&frames[i]);
            p.fillRect(200, 20, 6, 8, QColor(int(40 * i), 200, 90));
        }
        QCOMPARE(StickyBands::fixedRows(frames, StickyEdge::top, 160), 20);
        QCOMPARE(StickyBands::measure(frames, StickyEdge::top, 64), 58);
        // Without an estimate reaching that far, the exact run stands.
        QCOMPARE(StickyBands::measure(frames, StickyEdge::top, 24), 20);
        // Plain rows alike in every frame are no bar.
        QImage white(240, 300, QImage::Format_RGB32);
        white.fill(Qt::white);
        QCOMPARE(StickyBands::fixedRows({white, white, white}, StickyEdge::top, 120), 0);
    }

    // A fixed header that casts a shadow: its last rows are drawn half over
    // the content passing under it, so they differ in every frame and the
    // bar measures without them. At the true travel those rows of the newer
    // frame differ from the older frame's; with a small overlap they are too
    // many to tolerate as scattered cells, and they are left out as the
    // bar's edge. The shadow rows are cut away with the overlap.
    void shadowUnderAFixedBar() {
        const QImage content = noisePage(240, 1600, 71), header = bar(240, 40, 72);
        const std::vector<int> offsets{0, 335, 672};  // overlaps of 25 and 23 rows
        std::vector<QImage> frames;
        for (int o : offsets) {
            QImage f(240, 400, QImage::Format_RGB32);
            QPainter p(&f);
            p.drawImage(0, 40, content.copy(0, o, 240, 360));
            p.drawImage(0, 0, header);
            p.fillRect(0, 40, 240, 3, QColor(0, 0, 0, 90));
            p.end();
            frames.push_back(f);
        }
        const auto r = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().message));
        QCOMPARE(r.value().headerHeight, 40);
        QCOMPARE(r.value().uncertainSeams, 0);
        QCOMPARE(r.value().seams[0].cropY, 400 - 335);
        QCOMPARE(r.value().seams[1].cropY, 400 - 337);
        // Below the first frame's shadowed rows the content comes out whole.
        QCOMPARE(plain(r.value().image).copy(0, 43, 240, 672 + 357), content.copy(0, 3, 240, 672 + 357));
        // A frame that matches at no travel is not saved by the rule: the
        // differing rows must stay at the bar's edge.
        const QImage other = noisePage(240, 400, 73);
        const auto none = ScrollStitcher::stitch({frames[0], other}, {}, std::nullopt, 1.0);
        QVERIFY(none.ok());
        QCOMPARE(none.value().seams[0].seam.isCertain(), false);
    }

    // A fixed sidebar stays put while the content moves beside it; the seam
    // comes from the moving part. Frames that are not exact copies (noise of
    // a re-rendered page) fall back to the grid search, which still places
    // the seams.
    void fixedColumnsAndInexactFrames() {
        const QImage content = noisePage(200, 1200, 31), sidebar = noisePage(60, 300, 32);
        const std::vector<int> offsets{0, 140, 290, 400};
        std::vector<QImage> frames;
        for (int o : offsets) {
            QImage f(260, 300, QImage::Format_RGB32);
            QPainter p(&f);
            p.drawImage(0, 0, sidebar);
            p.drawImage(60, 0, content.copy(0, o, 200, 300));
            p.end();
            frames.push_back(f);
        }
        const auto r = ScrollStitcher::stitch(frames, {}, std::nullopt, 1.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 0);
        QCOMPARE(plain(r.value().image).copy(60, 0, 200, 700), content.copy(0, 0, 200, 700));

        // Every frame with its own faint noise: no two rows are the same pixels.
        std::mt19937 rng(33);
        std::vector<QImage> noisy;
        for (int o : offsets) {
            QImage f = content.copy(0, o, 200, 300);
            for (int y = 0; y < f.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(f.scanLine(y));
                for (int x = 0; x < f.width(); ++x) {
                    const int d = int(rng() % 3) - 1;
                    const QRgb c = line[x];
                    line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                                   std::clamp(qBlue(c) + d, 0, 255));
                }
            }
            noisy.push_back(f);
        }
        const auto fuzzy = ScrollStitcher::stitch(noisy, {}, std::nullopt, 1.0);
        QVERIFY(fuzzy.ok());
        QCOMPARE(fuzzy.value().uncertainSeams, 0);
        for (const StitchSeamReport &s : fuzzy.value().seams)
            QCOMPARE(s.cropY, 300 - (offsets[size_t(s.frameIndex)] - offsets[size_t(s.frameIndex - 1)]));
    }

    // A sidebar that scrolls with the page until it sticks: between the
    // first two frames it moved less than the content. Its columns at the
    // side are left out and the content settles the seam.
    void sidebarThatTurnsSticky() {
        const QImage content = noisePage(200, 1200, 61), sidebar = noisePage(60, 600, 62);
        const std::vector<int> offsets{0, 150, 300};
        const std::vector<int> sidebarOffsets{0, 40, 40};  // stuck after 40 rows
        std::vector<QImage> frames;
        for (size_t i = 0; i < offsets.size(); ++i) {
            QImage f(260, 300, QImage::Format_RGB32);
            QPainter p(&f);
            p.drawImage(0, 0, sidebar.copy(0, sidebarOffsets[i], 60, 300));
            p.drawImage(60, 0, content.copy(0, offsets[i], 200, 300));
            p.end();
            frames.push_back(f);
        }
        const auto r = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().message));
        QCOMPARE(r.value().uncertainSeams, 0);
        for (const StitchSeamReport &s : r.value().seams) {
            QCOMPARE(s.seam.decision, SeamDecision::pixelMatch);
            QCOMPARE(s.seam.score, 0.0);  // placed by exact rows, not by the grid search
            QCOMPARE(s.cropY, 300 - 150);
        }
        QCOMPARE(plain(r.value().image).copy(60, 0, 200, 600), content.copy(0, 0, 200, 600));
    }

    // In a capture whose frames are exact copies of the page, a pair the rows
    // cannot place (one frame re-rendered with faint noise) is cut by the
    // grid search, but not called certain: something changed on the page.
    void seamTheRowsCannotPlaceIsNotCertain() {
        const QImage page = noisePage(200, 1200, 51);
        const std::vector<int> offsets{0, 120, 250};
        auto frames = cut(page, offsets, 300);
        std::mt19937 rng(52);
        for (int y = 0; y < frames[2].height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(frames[2].scanLine(y));
            for (int x = 0; x < frames[2].width(); ++x) line[x] ^= 0x010101u * (rng() & 1);
        }
        const auto r = ScrollStitcher::stitch(frames, {}, std::nullopt, 1.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().seams[0].seam.decision, SeamDecision::pixelMatch);
        QVERIFY(!r.value().seams[1].seam.isCertain());
        QCOMPARE(r.value().uncertainSeams, 1);
        QCOMPARE(r.value().seams[1].cropY, 300 - 130);  // the grid still cuts it right
        // Manual capture delivers it, the seam counted as uncertain.
        const auto manual = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY(manual.ok());
        QCOMPARE(manual.value().uncertainSeams, 1);

        // A frame after it that joins the frame before it by exact rows: the
        // re-rendered frame is left out and the image is the page, certain.
        const std::vector<int> bridged{0, 120, 250, 330};
        auto more = cut(page, bridged, 300);
        more[2] = frames[2];
        const auto left = StitchPipeline::finishManual(more, 1.0);
        QVERIFY(left.ok());
        QCOMPARE(left.value().uncertainSeams, 0);
        QCOMPARE(plain(left.value().image), truth(page, bridged, 300));
        // Automatic capture places every frame: both seams of the re-rendered
        // one are uncertain.
        QCOMPARE(ScrollStitcher::stitch(more, {}, std::nullopt, 1.0).value().uncertainSeams, 2);
    }

    // Automatic capture: a page that moved other than commanded (it lagged,
    // or ended) is placed where its rows are, not at the commanded distance.
    void rowsOverruleTheCommandedDistance() {
        const QImage page = noisePage(200, 1200, 41);
        const std::vector<int> offsets{0, 100, 200};
        const auto frames = cut(page, offsets, 300);
        const auto r = StitchPipeline::finishAuto(frames, {0, 250, 250}, 1.0, 300, std::nullopt, 1.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 0);
        QCOMPARE(plain(r.value().image), truth(page, offsets, 300));
        // A page that did not move at all adds nothing.
        const auto still = StitchPipeline::finishAuto({frames[0], frames[0]}, {0, 250}, 1.0, 300, std::nullopt, 1.0);
        QVERIFY(still.ok());
        QCOMPARE(still.value().image.height(), 300);
    }

    // Frames grabbed while the page moves by hand can be half painted: the
    // browser shows tiles it has not drawn yet in the page's plain colour.
    // Manual stitching places the seam after such a frame by the rows it
    // did draw and takes the overlap from the frame that shows it drawn;
    // automatic capture, whose frames are settled, still doubts the seam.
    void halfPaintedFrameIsDrawnFromTheNext() {
        const QImage page = noisePage(480, 1400, 71);
        const std::vector<int> offsets{0, 150, 300, 450};
        auto frames = cut(page, offsets, 300);
        // Frame 1's newest rows, over columns that do not end at a cell's edge.
        QPainter(&frames[1]).fillRect(QRect(0, 160, 250, 140), Qt::white);
        const auto manual = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY2(manual.ok(), qPrintable(manual.ok() ? QString() : manual.error().message));
        QCOMPARE(manual.value().uncertainSeams, 0);
        QCOMPARE(plain(manual.value().image), truth(page, offsets, 300));
        QVERIFY(ScrollStitcher::stitch(frames, {}, std::nullopt, 1.0).value().uncertainSeams > 0);

        // The next frame half painted too, at rows frame 1 drew and rows it
        // did not: they may be drawn in neither, and the seam is not certain.
        auto unpainted = frames;
        QPainter(&unpainted[2]).fillRect(QRect(0, 0, 250, 40), Qt::white);
        const auto both = StitchPipeline::finishManual(unpainted, 1.0);
        QVERIFY(both.ok());
        QVERIFY(both.value().uncertainSeams > 0);
    }

    // A tile not drawn yet inside a code block: the frame shows the page's
    // background (white) where the block is plain green, at rows the next
    // frame shows drawn. Manual stitching takes those rows from the next
    // frame; the seam is placed by the rows all the same.
    void blockTileDrawnFromTheNext() {
        QImage page(480, 1400, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            p.fillRect(QRect(20, 500, 440, 400), QColor(238, 255, 204));
            const QImage text = noisePage(400, 1400, 91);
            // Lines of text 8 rows tall, 14 apart, on the page and in the block.
            for (int y = 10; y + 8 < 1400; y += 22) p.drawImage(QPoint(40, y), text.copy(0, y, 200 + y % 160, 8));
        }
        const std::vector<int> offsets{0, 120, 240, 360, 480, 600, 720};
        auto frames = cut(page, offsets, 300);
        // Frame 3 (page rows 360–659): the block's tiles at its bottom not
        // drawn yet, between two lines of text.
        QPainter(&frames[3]).fillRect(QRect(260, 282, 200, 10), Qt::white);
        QVERIFY(frames[3] != page.copy(0, 360, 480, 300));
        const auto manual = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY2(manual.ok(), qPrintable(manual.ok() ? QString() : manual.error().message));
        QCOMPARE(manual.value().uncertainSeams, 0);
        QCOMPARE(plain(manual.value().image), truth(page, offsets, 300));
        // Stitched as settled frames (automatic capture), the rows stay as
        // frame 3 showed them.
        QVERIFY(plain(ScrollStitcher::stitch(frames, {}, std::nullopt, 1.0).value().image) !=
                truth(page, offsets, 300));
    }

    // A header that collapses once the page leaves its top: the newer
    // frame's top rows show the short header where the older showed the page
    // under the tall one, and every row below agrees. The seam is placed by
    // those rows, the probe reads the travel, and the image shows the page
    // as it was at its top (the tall header once).
    void headerThatCollapsesAtTheFirstScroll() {
        const QImage page = noisePage(240, 1400, 81), tall = bar(240, 60, 82), shortBar = bar(240, 30, 83);
        auto frame = [&](const QImage &header, int scrolled) {
            QImage f(240, 300, QImage::Format_RGB32);
            QPainter p(&f);
            p.drawImage(0, 0, header);
            p.drawImage(0, header.height(), page.copy(0, scrolled, 240, 300 - header.height()));
            return f;
        };
        const std::vector<QImage> frames{frame(tall, 0), frame(shortBar, 100), frame(shortBar, 200)};
        const WheelTravel::Evidence e = WheelTravel::measure(FrameRows(frames[0]), FrameRows(frames[1]));
        QCOMPARE(e.kind, WheelTravel::Evidence::Kind::unique);
        QCOMPARE(e.travels.front(), 130);
        QImage expected(240, 60 + 470, QImage::Format_RGB32);
        QPainter p(&expected);
        p.drawImage(0, 0, tall);
        p.drawImage(0, 60, page.copy(0, 0, 240, 470));
        p.end();
        for (const bool manual : {true, false}) {
            const auto r = manual ? StitchPipeline::finishManual(frames, 1.0)
                                  : ScrollStitcher::stitch(frames, {}, std::nullopt, 1.0);
            QVERIFY(r.ok());
            QCOMPARE(r.value().uncertainSeams, 0);
            QCOMPARE(plain(r.value().image), expected);
        }
    }

    // A header that collapses by part of a row: the browser draws every line
    // of the page below it on a whole row, some rounded up and some down, so
    // no one travel makes the overlap agree. Most rows agree at one travel,
    // the rest a row further: the seam is cut there and is certain, where it
    // was cut at the commanded distance and lost the rows the header gave up.
    void headerThatCollapsesByPartOfARow() {
        auto rounded = [](int k) { return k % 3 == 1 ? 38 : 37; };  // moved up 37.4 rows
        const QImage top = linedPage(240, 1200, 10, 8, 90, [](int) { return 0; });
        const QImage collapsed = linedPage(240, 1200, 10, 8, 90, rounded);
        const QImage tall = bar(240, 60, 82), shortBar = bar(240, 30, 83);
        auto frame = [&](const QImage &page, const QImage &header, int scrolled) {
            QImage f(240, 300, QImage::Format_RGB32);
            QPainter p(&f);
            p.drawImage(0, 0, header);
            p.drawImage(0, header.height(), page.copy(0, scrolled, 240, 300 - header.height()));
            return f;
        };
        const std::vector<QImage> frames{frame(top, tall, 0), frame(collapsed, shortBar, 100),
                                         frame(collapsed, shortBar, 200)};
        // The probe reads the step's travel, which says nothing of the click.
        const WheelTravel::Evidence e = WheelTravel::measure(FrameRows(frames[0]), FrameRows(frames[1]), 100);
        QCOMPARE(e.kind, WheelTravel::Evidence::Kind::unique);
        QCOMPARE(e.travels.front(), 167);
        QVERIFY(e.layoutShifted);
        // The page at its top, then the collapsed layout from the seam on.
        QImage expected(240, 300 + 267, QImage::Format_RGB32);
        QPainter p(&expected);
        p.drawImage(0, 0, frames[0]);
        p.drawImage(0, 300, collapsed.copy(0, 203, 240, 267));
        p.end();
        for (const bool manual : {true, false}) {
            const auto r = manual ? StitchPipeline::finishManual(frames, 1.0)
                                  : ScrollStitcher::stitch(frames, {std::nullopt, 200, 200}, std::nullopt, 1.0);
            QVERIFY(r.ok());
            QCOMPARE(r.value().uncertainSeams, 0);
            QCOMPARE(plain(r.value().image), expected);
        }

        // What the rows must show for that: most of them agreeing at the two
        // travels, and no other pair of travels agreeing as well.
        struct Case {
            const char *name;
            QImage newer;
            std::optional<int> travel;
        };
        QImage redrawn = frames[1];
        for (int y = 60; y < 130; y += 18)  // four lines of the overlap drawn anew
            QPainter(&redrawn).drawImage(12, y, noisePage(216, 10, 500 + unsigned(y)));
        const QImage stripes = linedPage(240, 1200, 10, 8, 90, [](int) { return 0; });
        const std::vector<Case> cases{
            {"lines a row apart", frames[1], 167},
            {"a quarter of the lines redrawn", redrawn, std::nullopt},
            {"every line rounded the same way", frame(stripes, shortBar, 100), std::nullopt},
        };
        for (const Case &c : cases) {
            const FrameRows older(frames[0]), newer(c.newer);
            const auto found = LayoutShiftMatch::find(older, newer, {0, 300, 300});
            QVERIFY2(found.has_value() == c.travel.has_value(), c.name);
            if (c.travel) QCOMPARE(found->travel, *c.travel);
        }
    }

    // Two frames of a real page grabbed by hand (Node.js's API page at
    // scale 1), its text along the left, the older frame's last rows not
    // painted yet and, in the newer, the header pinned over the top 20 rows.
    // The page moved 41 rows. Leaving out the columns at the sides, where
    // most cells differ, left 44 cells that agreed by chance a row on; the
    // travel that every row below the header agrees with, cell for cell,
    // is the one the seam takes, and the rows between are not lost.
    void sideTextUnderAHeaderThatPins() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/pinned-header-side-text/");
        const QImage older(dir + QStringLiteral("older.png")), newer(dir + QStringLiteral("newer.png"));
        QVERIFY(!older.isNull() && !newer.isNull());
        const ExactSeamMatch::Span span{0, older.height(), newer.height(), true};
        const ExactSeamMatch::Result r = ExactSeamMatch::match(FrameRows(FrameComparison::normalized(older)),
                                                               FrameRows(FrameComparison::normalized(newer)), span);
        QCOMPARE(r.verdict, ExactSeamMatch::Verdict::unique);
        QCOMPARE(r.best()->travel, 41);
        QCOMPARE(r.best()->changedTopRows, 20);
        const auto manual = StitchPipeline::finishManual({older, newer}, 1.0);
        QVERIFY2(manual.ok(), qPrintable(manual.ok() ? QString() : manual.error().message));
        QCOMPARE(manual.value().uncertainSeams, 0);
        QCOMPARE(manual.value().image.height(), older.height() + 41);
        QCOMPARE(plain(manual.value().image).copy(0, older.height(), older.width(), 41),
                 plain(newer).copy(0, newer.height() - 41, newer.width(), 41));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestSeamChoice)
#include "tst_seam_choice.moc"
