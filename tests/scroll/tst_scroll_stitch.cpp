#include "NoisePage.h"
#include "PageFixture.h"
#include "StitchCorpus.h"
#include "SyntheticPage.h"

#include "scroll/ScrollStitcher.h"
#include "scroll/StickyBands.h"
#include "scroll/StitchPipeline.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <cstring>

namespace {

QImage flat(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

bool isOpaque(const QImage &img) {
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]) != 255) return false;
    }
    return true;
}

}  // namespace

// The two frames of a real-page fixture (frame-0.png, frame-1.png in
// `dir`), read as a capture's kept frames are; empty when one can't be.
// A fixture's truth.png, as the stitched image is compared.
static QImage truthIn(const QString &dir) {
    return QImage(dir + QStringLiteral("/truth.png")).convertToFormat(QImage::Format_RGB32);
}

// A stitched image's pixels as they compare with a truth (RGB32, no scale).
static QImage pagePixels(const QImage &stitched) {
    QImage image = stitched.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

static std::vector<QImage> framePair(const QString &dir, int count = 2) {
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        const auto frame = FrameFileLoader::load(dir + QStringLiteral("/frame-%1.png").arg(i), qint64(1) << 30);
        if (!frame.ok()) return {};
        frames.push_back(frame.value());
    }
    return frames;
}

class TestScrollStitch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(SyntheticPage::loadFont(), "DejaVuSans.ttf is missing"); }

    // The corpus: every page stitched the way automatic or manual capture
    // stitches it must give the ground truth pixel for pixel.
    void corpusIsPixelExact_data() {
        QTest::addColumn<int>("index");
        const auto all = StitchCorpus::cases();
        for (size_t i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(all[i].name)) << int(i);
    }
    void corpusIsPixelExact() {
        QFETCH(int, index);
        const auto c = StitchCorpus::cases()[size_t(index)];
        const auto o = StitchCorpus::run(c);
        QVERIFY2(o.stitched, qPrintable(o.error));
        QCOMPARE(o.uncertainSeams, 0);
        QCOMPARE(o.meanRowError, 0.0);
        QVERIFY(o.exact);
    }

    // Seams of real documentation pages (rendered by a browser, cut narrow)
    // that an earlier stitcher reported as certain at a wrong travel or could
    // not place; stitched the way manual and automatic capture stitch them.
    // Every seam must be at the true travel, and the image the truth where
    // there is one.
    void realPageFixtures_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("automatic");
        const QDir root(QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/pages"));
        const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QVERIFY(!cases.isEmpty());
        for (const QString &name : cases) {
            for (const bool automatic : {false, true})
                QTest::newRow(qPrintable(name + (automatic ? QStringLiteral(" auto") : QStringLiteral(" manual"))))
                    << root.filePath(name) << automatic;
        }
    }
    void realPageFixtures() {
        QFETCH(QString, dir);
        QFETCH(bool, automatic);
        const PageFixture fixture = PageFixture::load(dir);
        QVERIFY2(fixture.frames.size() >= 2, qPrintable(dir));
        std::vector<int> commanded{0};
        for (int step : fixture.steps) commanded.push_back(step);
        const int height = fixture.frames[0].height();
        const auto result =
            automatic ? StitchPipeline::finishAuto(fixture.frames, commanded, 1.0, height, std::nullopt, fixture.scale)
                      : StitchPipeline::finishManual(fixture.frames, fixture.scale);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        const StitchResult &r = result.value();
        QCOMPARE(r.uncertainSeams, 0);
        for (const StitchSeamReport &seam : r.seams)
            QCOMPARE(seam.cropY, height - r.footerHeight - fixture.steps[size_t(seam.frameIndex - 1)]);
        if (fixture.scrolled) return;
        QImage image = r.image;
        image.setDevicePixelRatio(1.0);
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), fixture.truth());
    }

    void singleFrameComesBackWithTheScale() {
        const QImage f = noisePage(120, 90, 1);
        const auto r = ScrollStitcher::stitch({f}, {}, std::nullopt, 2.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 0);
        QCOMPARE(r.value().image.devicePixelRatio(), 2.0);
        QCOMPARE(r.value().image.size(), f.size());
    }

    // A failure is an error for the user, never the first frame passed off
    // as the Scroll Snip.
    void failuresAreErrors() {
        const QImage f = noisePage(120, 90, 2);
        const auto none = ScrollStitcher::stitch(std::vector<QImage>{}, {}, std::nullopt, 1.0);
        QVERIFY(!none.ok());
        QCOMPARE(none.error().message, QStringLiteral("No frames were captured. Try selecting a scrollable area."));
        const auto unreadable = ScrollStitcher::stitch({f, QImage()}, {}, std::nullopt, 1.0);
        QVERIFY(!unreadable.ok());
        QVERIFY(!unreadable.error().message.isEmpty());
        // The output's size is checked before anything is allocated.
        ScrollStitcher::StitchLimits limits;
        limits.maxOutputBytes = qint64(120) * 100 * 4;
        const QImage page = noisePage(120, 400, 3);
        const auto tooLarge = ScrollStitcher::stitch({page.copy(0, 0, 120, 90), page.copy(0, 60, 120, 90)}, {},
                                                     std::nullopt, 1.0, limits);
        QVERIFY(!tooLarge.ok());
        QVERIFY(tooLarge.error().message.contains(QStringLiteral("too large")));
        QCOMPARE(StitchPipeline::finishManual(std::vector<QImage>{}, 1.0).error().message,
                 QStringLiteral("No content was captured. Try scrolling while capturing."));
    }

    // Odd travels land on the exact row (the search steps by 2 rows); the
    // image has no transparent rows.
    void seamsLandOnTheExactRow_data() {
        QTest::addColumn<int>("travel");
        QTest::addColumn<bool>("withExpected");
        for (int t : {33, 101, 147, 150})
            for (bool e : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(t).arg(e ? "auto" : "manual"))) << t << e;
    }
    void seamsLandOnTheExactRow() {
        QFETCH(int, travel);
        QFETCH(bool, withExpected);
        const QImage page = noisePage(160, 1200, 4);
        const int h = 300;
        std::vector<QImage> frames;
        std::vector<std::optional<int>> expected;
        for (int i = 0; i < 4; ++i) {
            frames.push_back(page.copy(0, i * travel, 160, h));
            expected.push_back(i == 0 || !withExpected ? std::nullopt : std::optional(h - travel));
        }
        const auto r = ScrollStitcher::stitch(frames, expected, std::nullopt, 1.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 0);
        const QImage out = r.value().image;
        QCOMPARE(out.height(), h + 3 * travel);
        QCOMPARE(out.convertToFormat(QImage::Format_RGB32), page.copy(0, 0, 160, h + 3 * travel));
        QVERIFY(isOpaque(out));
    }

    // A frame that did not move adds nothing; one that moved a few rows adds
    // exactly those rows, however few (dropping them would lose them).
    void unmovedFramesAddNothingAndEveryRowIsKept() {
        const QImage page = noisePage(160, 800, 5);
        const QImage f0 = page.copy(0, 0, 160, 240);
        auto height = [&](int travel) {
            const auto r = ScrollStitcher::stitch({f0, page.copy(0, travel, 160, 240)}, {}, std::nullopt, 1.0);
            return r.ok() ? r.value().image.height() : -1;
        };
        QCOMPARE(height(0), 240);
        QCOMPARE(height(1), 241);
        QCOMPARE(height(8), 248);
        QCOMPARE(height(9), 249);
    }

    void stickyBands() {
        SyntheticPageSpec spec;
        spec.width = 360;
        spec.viewportHeight = 300;
        spec.contentHeight = 1500;
        spec.headerHeight = 48;
        spec.footerHeight = 32;
        spec.seed = 21;
        const SyntheticPage page(spec);
        const auto frames = page.frames({0, 150, 300, 450});
        // A band covers the fixed bar (it may take in empty rows beside it
        // that happen to match too) and stays within 40 % of the frame.
        const int header = ScrollStitcher::stickyBandHeight(frames, ScrollStitcher::StickyEdge::top);
        QVERIFY2(header >= 48 && header <= 120, qPrintable(QString::number(header)));
        const int footer = ScrollStitcher::stickyBandHeight(frames, ScrollStitcher::StickyEdge::bottom);
        QVERIFY2(footer >= 32 && footer <= 120, qPrintable(QString::number(footer)));
        // When every strip differs from the same strip of the other frames:
        // no band.
        const QImage moving = noisePage(200, 900, 7);
        const std::vector<QImage> scrolled{moving.copy(0, 0, 200, 300), moving.copy(0, 150, 200, 300),
                                           moving.copy(0, 300, 200, 300)};
        QCOMPARE(ScrollStitcher::stickyBandHeight(scrolled, ScrollStitcher::StickyEdge::top), 0);
        QCOMPARE(ScrollStitcher::stickyBandHeight(scrolled, ScrollStitcher::StickyEdge::bottom), 0);
        // Identical but untextured strips are no band.
        const QImage white = flat(200, 200);
        QCOMPARE(ScrollStitcher::stickyBandHeight({white, white, white}, ScrollStitcher::StickyEdge::top), 0);
        QCOMPARE(ScrollStitcher::stickyBandHeight({white}, ScrollStitcher::StickyEdge::top), 0);
        // A band that never changes is capped at 40 % of the frame.
        const QImage still = noisePage(200, 200, 6);
        QCOMPARE(ScrollStitcher::stickyBandHeight({still, still}, ScrollStitcher::StickyEdge::top), 80);
    }

    // A selection that cuts through a fixed bar keeps only its edge: plain
    // rows of the bar's colour at the bottom of every frame. They are the
    // bar, shown once at the bottom, not a line at every seam.
    void aBarCutToItsEdgeIsShownOnce() {
        const SyntheticPage page(
            SyntheticPageSpec{.width = 360, .viewportHeight = 300, .contentHeight = 1500, .seed = 23});
        const std::vector<int> offsets{0, 140, 280, 420, 560, 700};
        auto barEdge = [](QImage image) {
            for (int y = image.height() - 2; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(0x44, 0x44, 0x44));
            return image;
        };
        std::vector<QImage> frames;
        for (const QImage &frame : page.frames(offsets)) frames.push_back(barEdge(frame));
        const auto r = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().message));
        QCOMPARE(r.value().footerHeight, 2);
        const QImage truth = barEdge(page.groundTruth(offsets, 2));
        QCOMPARE(r.value().image.convertToFormat(QImage::Format_RGB32), truth.convertToFormat(QImage::Format_RGB32));
    }

    // A fixed footer casts a shade over the page rows just above it, rows
    // that differ from frame to frame: they come from the newer frame, which
    // shows them clear of the bar, so no seam shows a line of shade.
    void aBarsShadeIsNotStitchedIn() {
        const QImage page = noisePage(200, 1400, 31).convertToFormat(QImage::Format_RGB32);
        const int h = 300, footer = 24, shade = 4, travel = 110, n = 5;
        auto withBar = [&](QImage frame) {
            for (int y = h - footer - shade; y < h; ++y) {
                auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb c = line[x];
                    line[x] = y < h - footer ? qRgb(qRed(c) * 3 / 4, qGreen(c) * 3 / 4, qBlue(c) * 3 / 4)
                                             : (x % 17 == 0 ? qRgb(230, 230, 230) : qRgb(40, 40, 48));
                }
            }
            return frame;
        };
        std::vector<QImage> frames;
        std::vector<int> commanded{0};
        std::vector<std::optional<int>> known{std::nullopt};
        for (int i = 0; i < n; ++i) {
            frames.push_back(withBar(page.copy(0, i * travel, 200, h)));
            if (i > 0) {
                commanded.push_back(travel);
                known.push_back(travel);
            }
        }
        const auto r = StitchPipeline::finishAuto(frames, commanded, 1.0, h, std::nullopt, 1.0, {}, known);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().message));
        QCOMPARE(r.value().footerHeight, footer);
        QCOMPARE(r.value().uncertainSeams, 0);
        // The page down to the last frame's shade, then its shade and bar.
        const int end = (n - 1) * travel + h - footer - shade;
        QImage truth(200, (n - 1) * travel + h, QImage::Format_RGB32);
        for (int y = 0; y < end; ++y) std::memcpy(truth.scanLine(y), page.constScanLine(y), 200 * 4);
        for (int y = end; y < truth.height(); ++y)
            std::memcpy(truth.scanLine(y), frames.back().constScanLine(y - end + h - footer - shade), 200 * 4);
        QCOMPARE(r.value().image.convertToFormat(QImage::Format_RGB32), truth);
    }

    // The window's horizontal scrollbar along the bottom of the area stays
    // put like a footer, but is no part of the page: it is left out of every
    // frame, the last one too. A footer bar with a label on it is the page's.
    void horizontalScrollbarIsLeftOut_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("scrollbar");
        QTest::newRow("scrollbar, 15 px") << 0 << true;
        QTest::newRow("scrollbar with a rounded thumb, 30 px") << 1 << true;
        QTest::newRow("footer with a label") << 2 << false;
    }
    void horizontalScrollbarIsLeftOut() {
        QFETCH(int, kind);
        QFETCH(bool, scrollbar);
        const int w = 360, h = 300, travel = 90, n = 4, band = kind == 1 ? 30 : 15;
        const QImage page = noisePage(w, 1200, 33).convertToFormat(QImage::Format_RGB32);
        auto withBand = [&](QImage frame) {
            QPainter p(&frame);
            const QRect r(0, h - band, w, band);
            if (kind == 2) {
                p.fillRect(r, QColor(40, 40, 48));
                p.setPen(Qt::white);
                p.drawText(r, Qt::AlignCenter, QStringLiteral("Accept · Settings"));
                return frame;
            }
            const int unit = band / 15;
            p.fillRect(r, QColor(241, 241, 241));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(139, 139, 139));
            p.drawRect(2 * unit, h - band + 5 * unit, 4 * unit, 5 * unit);  // the step buttons' arrows
            p.drawRect(w - 6 * unit, h - band + 5 * unit, 4 * unit, 5 * unit);
            p.setRenderHint(QPainter::Antialiasing, kind == 1);
            p.drawRoundedRect(QRectF(20, h - band + 3 * unit, 140, 9 * unit), kind == 1 ? 4.5 * unit : 0,
                              kind == 1 ? 4.5 * unit : 0);
            return frame;
        };
        std::vector<QImage> frames;
        for (int i = 0; i < n; ++i) frames.push_back(withBand(page.copy(0, i * travel, w, h)));
        QCOMPARE(StickyBands::isHorizontalScrollbar(frames[0], band, 1.0), scrollbar);
        const auto r = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().message));
        QCOMPARE(r.value().footerHeight, band);
        QCOMPARE(r.value().footerIsScrollbar, scrollbar);
        const QImage image = r.value().image.convertToFormat(QImage::Format_RGB32);
        const int pageRows = (n - 1) * travel + h - band;
        QCOMPARE(image.height(), pageRows + (scrollbar ? 0 : band));
        QCOMPARE(image.copy(0, 0, w, pageRows), page.copy(0, 0, w, pageRows));
    }

    // The last step of a listing of near-identical lines, cut from a real
    // page's render: commanded 600 px, the page ended 72 px on. The rows fit
    // 72 px exactly and 272 px all but a digit here and there; the exact fit
    // is the seam, certain, and the image the page.
    void nearIdenticalLinesAtThePageEnd() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/near-identical-end");
        const QImage a(dir + QStringLiteral("/frame-0.png")), b(dir + QStringLiteral("/frame-1.png"));
        QVERIFY(!a.isNull() && !b.isNull());
        const int h = a.height();
        const auto r = StitchPipeline::finishAuto({a, b}, {0, 600}, 1.0, h, std::nullopt, 1.0);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.error().message));
        QCOMPARE(r.value().uncertainSeams, 0);
        QCOMPARE(r.value().seams[0].cropY, h - 72);
        QImage truth(a.width(), h + 72, QImage::Format_RGB32);
        QPainter p(&truth);
        p.drawImage(0, 0, a);
        p.drawImage(0, 72, b);
        p.end();
        QCOMPARE(r.value().image.convertToFormat(QImage::Format_RGB32), truth);
    }

    // Without texture, automatic capture cuts at the commanded distance;
    // manual capture has nothing to measure the blank by: it leaves out the
    // plain frames between and keeps the last whole after the first, the
    // seam counted as blank of a height not known (told), never cut at a
    // guessed travel.
    void texturelessPages() {
        const QImage white = flat(300, 200);
        const auto cut = ScrollStitcher::stitch({white, white, white}, {std::nullopt, 150, 150}, std::nullopt, 1.0);
        QVERIFY(cut.ok());
        QCOMPARE(cut.value().uncertainSeams, 0);
        QCOMPARE(cut.value().seams[0].seam.decision, SeamDecision::measuredGeometry);
        QCOMPARE(cut.value().image.height(), 300);

        // Scrolled further than the expected overlap allows: kept whole.
        const auto whole = ScrollStitcher::stitch({white, white}, {std::nullopt, 10}, std::nullopt, 1.0);
        QVERIFY(whole.ok());
        QCOMPARE(whole.value().uncertainSeams, 1);
        QCOMPARE(whole.value().image.height(), 400);

        const auto manual = StitchPipeline::finishManual({white, white, white, white}, 1.0);
        QVERIFY(manual.ok());
        QCOMPARE(manual.value().image.convertToFormat(QImage::Format_RGB32), flat(300, 400));
        QCOMPARE(manual.value().framesLeftOut, 0);
        QCOMPARE(manual.value().plainGapsUnmeasured, 1);
        QCOMPARE(manual.value().uncertainSeams, 1);
    }

    // Scrolled by hand further than a frame between two grabs: the rows in
    // between were never seen. The image is the page up to the gap, exact,
    // and the frames after it are left out (not joined by a guess).
    void manualJumpEndsTheImage() {
        const QImage page = noisePage(160, 1600, 41);
        std::vector<QImage> frames;
        for (int offset : {0, 120, 240, 900, 1020}) frames.push_back(page.copy(0, offset, 160, 300));
        const auto r = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().framesLeftOut, 2);
        QCOMPARE(r.value().uncertainSeams, 0);
        QCOMPARE(r.value().image.convertToFormat(QImage::Format_RGB32), page.copy(0, 0, 160, 540));
        // Followed to the end, nothing is left out.
        frames.resize(3);
        const auto whole = StitchPipeline::finishManual(frames, 1.0);
        QVERIFY(whole.ok());
        QCOMPARE(whole.value().framesLeftOut, 0);
    }

    // Two frames a real browser showed while scrolled by hand under load
    // (cut narrow), the older one mostly tiles not drawn yet: no row both
    // frames show drawn places the seam, and the grid or the page's measured
    // travel settled on a wrong one. The seam is at the true travel or
    // reported uncertain, never certain at another.
    void halfPaintedFramesAreNotPlacedByAGuess_data() {
        QTest::addColumn<QString>("dir");
        const QDir root(QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/half-painted"));
        const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QVERIFY(!cases.isEmpty());
        for (const QString &name : cases) QTest::newRow(qPrintable(name)) << root.filePath(name);
    }
    void halfPaintedFramesAreNotPlacedByAGuess() {
        QFETCH(QString, dir);
        QFile json(dir + QStringLiteral("/fixture.json"));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const int travel = QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("travel")).toInt();
        const std::vector<QImage> frames = framePair(dir);
        QCOMPARE(frames.size(), size_t(2));
        const auto r = StitchPipeline::finishManual(frames, 2.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().seams.size(), size_t(1));
        const StitchSeamReport &seam = r.value().seams.front();
        const int placed = frames[0].height() - r.value().footerHeight - seam.cropY;
        QVERIFY2(!seam.seam.isCertain() || placed == travel,
                 qPrintable(QStringLiteral("certain at %1px, the page moved %2px").arg(placed).arg(travel)));
        QCOMPARE(r.value().uncertainSeams, seam.seam.isCertain() ? 0 : 1);
    }

    // A real frame whose last rows the browser had not drawn yet (a code
    // block's tiles), then one grabbed 118 rows on that shows them drawn,
    // whose seam the page's measured travel placed, not exact rows: the
    // image takes those rows from the newer frame. Below the page's pinned
    // header (its first 25 rows, which the truth shows scrolled away), the
    // image is the page.
    void unpaintedRowsComeFromTheFrameThatDrewThem() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/half-painted-fill");
        const std::vector<QImage> frames = framePair(dir);
        QCOMPARE(frames.size(), size_t(2));
        const auto r = StitchPipeline::finishManual(frames, 2.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 0);
        const QImage image = pagePixels(r.value().image), truth = truthIn(dir);
        QCOMPARE(image.size(), truth.size());
        constexpr int kHeaderRows = 25;
        QCOMPARE(image.copy(0, kHeaderRows, image.width(), image.height() - kHeaderRows),
                 truth.copy(0, kHeaderRows, truth.width(), truth.height() - kHeaderRows));
        // The rows taken from the newer frame are reported as the older
        // frame's rows not drawn yet: the older frame's rows the image does
        // not show, and only those.
        QCOMPARE(r.value().undrawn.size(), size_t(1));
        const UndrawnRows &undrawn = r.value().undrawn.front();
        QCOMPARE(undrawn.frame, 0);
        const QImage older = frames[0].convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        for (int y = kHeaderRows; y < older.height(); ++y) {
            if (image.copy(0, y, image.width(), 1) == older.copy(0, y, older.width(), 1)) continue;
            ++differing;
            QVERIFY2(y >= undrawn.top && y < undrawn.bottom, qPrintable(QStringLiteral("row %1").arg(y)));
        }
        QVERIFY(differing > 0);
    }

    // Real frames of documentation pages scrolled fast by hand (scale 2 and
    // the left 1024 columns unless said), where rows the image has from an older frame
    // differ in a newer one only where the image shows a plain colour:
    //  - undrawn: the first frame adds rows of text the browser had not
    //    drawn yet (its rows 1004-1094) and shows a link's address in a box
    //    over its last 16 rows; the second shows those rows undrawn still,
    //    adds rows below them and shows the box over its own last rows,
    //    beside tiles not drawn yet; only the third draws them all. The
    //    image takes them from the third frame, though the frame it is
    //    joined to (the second) added none of the first frame's. The first
    //    rows (an in-page scroller the page's render draws otherwise) and
    //    the last frame's own address box are not compared.
    //  - a bar stuck at the top: in the third frame the page's header
    //    sticks to the window's top, its text and border over rows the
    //    image shows blank. That is no tile drawn since: the image keeps
    //    the page.
    //  - an address beside undrawn tiles (scale 1, two frames whose rows
    //    agree but for the first frame's last 8 rows): the first frame shows
    //    a link's address over them, beside tiles not drawn yet; the second
    //    shows them as the page. Its own address is not compared.
    void olderRowsDrawnSince_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("firstRows");
        QTest::addColumn<int>("lastRows");
        QTest::newRow("undrawn over two frames") << QStringLiteral("undrawn-over-frames") << 3 << 2.0 << 200 << 16;
        QTest::newRow("a bar stuck at the top") << QStringLiteral("bar-stuck-at-top") << 3 << 2.0 << 0 << 0;
        QTest::newRow("an address beside undrawn tiles")
            << QStringLiteral("link-address-beside-undrawn") << 2 << 1.0 << 0 << 8;
    }
    void olderRowsDrawnSince() {
        QFETCH(QString, fixture);
        QFETCH(int, count);
        QFETCH(double, scale);
        QFETCH(int, firstRows);
        QFETCH(int, lastRows);
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/") + fixture;
        const std::vector<QImage> frames = framePair(dir, count);
        QCOMPARE(int(frames.size()), count);
        const auto r = StitchPipeline::finishManual(frames, scale);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 0);
        const QImage image = pagePixels(r.value().image), truth = truthIn(dir);
        QCOMPARE(image.size(), truth.size());
        const QRect compared(0, firstRows, image.width(), image.height() - firstRows - lastRows);
        QCOMPARE(image.copy(compared), truth.copy(compared));
    }

    // Real frames of a page with a pinned header and footer whose shade
    // falls over the page rows next to them (800×600, scale 1): a step of
    // 480 rows leaves too few rows in common to place it, so the command
    // does. The older frame's last rows lie under the footer's shade; the
    // newer frame shows them clear, and the image takes them from there.
    // Below the first frame's header shade (rows it alone shows), the image
    // is the page up to the newer frame's own footer shade.
    void aShadeAboveTheFooterComesFromTheNewerFrameAtALongStep() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/footer-shade-long-step");
        const std::vector<QImage> frames = framePair(dir);
        QCOMPARE(frames.size(), size_t(2));
        const QImage truth = QImage(dir + QStringLiteral("/truth.png")).convertToFormat(QImage::Format_RGB32);
        const int h = frames.front().height();
        const auto r = StitchPipeline::finishAuto(frames, {0, 480}, 1.0, h, std::nullopt, 1.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 0);
        const QImage image = r.value().image.convertToFormat(QImage::Format_RGB32);
        constexpr int kFrom = 20, kTo = 960;
        QVERIFY(image.height() >= kTo && truth.height() >= kTo);
        for (int y = kFrom; y < kTo; ++y)
            QVERIFY2(std::memcmp(image.constScanLine(y), truth.constScanLine(y), size_t(image.width()) * 4) == 0,
                     qPrintable(QStringLiteral("row %1 differs from the page").arg(y)));
    }

    // Real frames of a DocBook page at scale 2 (cut to 800 px wide): the
    // older one's last 168 rows are tiles the browser had not drawn yet, the
    // newer one, 318 rows on and drawn whole, shows them. The page's measured
    // travel places the seam; its rows differ where the older frame is
    // undrawn (so a later check may still distrust the seam) and agree
    // wherever both are drawn. The undrawn rows come from the newer frame:
    // the image below the older frame's first 318 rows is the newer frame.
    void unpaintedRowsFilledAtACutTheirTilesContradict() {
        const QString dir = QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/half-painted-unmatched");
        std::vector<QImage> frames = framePair(dir);
        QCOMPARE(frames.size(), size_t(2));
        for (QImage &frame : frames) frame = frame.convertToFormat(QImage::Format_RGB32);
        constexpr int kTravel = 318;
        const auto r = StitchPipeline::finishManual(frames, 2.0);
        QVERIFY(r.ok());
        QImage image = r.value().image.convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1.0);
        QCOMPARE(image.height(), kTravel + frames[1].height());
        QCOMPARE(image.copy(0, kTravel, image.width(), frames[1].height()), frames[1]);
    }

    // Real frames of a Sphinx page at scale 2 grabbed by hand: the page
    // jumped 65 rows further than the area between them, so they share no
    // row. The grid fits the newer frame's first 38 rows (a heading's margin
    // and a line) to the older one's last, with a fifth of the cells both
    // show drawn differing. So few shared rows confirm nothing: the seam is
    // not certain, and the image is told.
    void fewSharedRowsThatDifferConfirmNoCut() {
        std::vector<QImage> frames = framePair(QStringLiteral(QUIBRA_FIXTURES_DIR "/scroll/jump-past-a-frame"));
        QCOMPARE(frames.size(), size_t(2));
        const auto r = StitchPipeline::finishManual(frames, 2.0);
        QVERIFY(r.ok());
        QCOMPARE(r.value().uncertainSeams, 1);
    }

    void pixelDescription() {
        QCOMPARE(ScrollStitcher::pixelDescription(QImage()), QStringLiteral("?"));
        QCOMPARE(ScrollStitcher::pixelDescription(QImage(1920, 5400, QImage::Format_RGB32)),
                 QStringLiteral("1920×5400px"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestScrollStitch)
#include "tst_scroll_stitch.moc"
