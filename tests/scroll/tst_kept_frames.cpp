#include "scroll/KeptFrameStore.h"
#include "scroll/PinnedContent.h"
#include "scroll/ReadAheadFrames.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/StitchCanvas.h"
#include "scroll/StitchPipeline.h"

#include "SyntheticPage.h"

#include <QTest>

#include <cstring>
#include <random>

namespace {

// Rows of noise with runs of repeated rows (the plain space between lines of
// text), in `format`; the unused byte of RGB32 pixels holds noise too.
QImage keptFrameFixture(int w, int h, QImage::Format format, unsigned seed) {
    QImage img(w, h, QImage::Format_ARGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(img.scanLine(y));
        if (y > 0 && y % 7 < 3) {
            std::memcpy(line, img.constScanLine(y - 1), size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) line[x] = quint32(rng());
    }
    if (format == QImage::Format_RGB32) {
        img.reinterpretAsFormat(QImage::Format_RGB32);
        return img;
    }
    return img.convertToFormat(format);
}

// Whether two images hold the same bytes in every row (padding aside).
bool sameBytes(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.format() != b.format() || a.colorTable() != b.colorTable()) return false;
    const size_t bytes = (size_t(a.width()) * size_t(a.depth()) + 7) / 8;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) return false;
    return true;
}

}  // namespace

class TestKeptFrames : public QObject {
    Q_OBJECT

private slots:
    void roundTripIsExact_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::newRow("RGB32, garbage in the unused byte") << int(QImage::Format_RGB32) << 333;
        QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << 320;
        QTest::newRow("RGB888, rows padded") << int(QImage::Format_RGB888) << 101;
        QTest::newRow("indexed, its colour table") << int(QImage::Format_Indexed8) << 77;
        QTest::newRow("grey, one pixel wide") << int(QImage::Format_Grayscale8) << 1;
    }
    // Every frame decodes bit for bit as kept, in its format and with its
    // pixel ratio, in any order, and a frame of repeated rows takes less than
    // its pixels.
    void roundTripIsExact() {
        QFETCH(int, format);
        QFETCH(int, width);
        KeptFrameStore store;
        std::vector<QImage> kept;
        for (unsigned i = 0; i < 3; ++i) {
            QImage frame = keptFrameFixture(width, 90 + int(i), QImage::Format(format), i + 1);
            frame.setDevicePixelRatio(i == 1 ? 2.0 : 1.0);
            QVERIFY(store.add(frame));
            kept.push_back(frame);
        }
        QVERIFY(!store.add(QImage()));
        QCOMPARE(store.count(), 3);
        // Read whether or not the worker has packed them yet, and after.
        QVERIFY(sameBytes(store.frame(2), kept[2]));
        store.flush();
        for (int i : {2, 0, 1}) {
            const QImage back = store.frame(i);
            QVERIFY2(sameBytes(back, kept[size_t(i)]), qPrintable(QString::number(i)));
            QCOMPARE(back.devicePixelRatio(), kept[size_t(i)].devicePixelRatio());
            QCOMPARE(store.size(i), kept[size_t(i)].size());
        }
        QVERIFY(store.storedBytes() < store.pixelBytes());
        store.truncate(1);
        QCOMPARE(store.count(), 1);
        QVERIFY(sameBytes(store.frame(0), kept[0]));
        QCOMPARE(store.pixelBytes(), kept[0].sizeInBytes());
        // Packed rows that decode short, cut off or to garbage give no frame
        // rather than a wrong one.
        const KeptFrameStore::Packed whole = KeptFrameStore::pack(kept[1]);
        const QImage upperHalf = kept[1].copy(0, 0, kept[1].width(), kept[1].height() / 2);
        for (const QByteArray &rows :
             {KeptFrameStore::pack(upperHalf).rows, whole.rows.left(whole.rows.size() / 2), QByteArray(7, 'x')}) {
            KeptFrameStore::Packed broken = whole;
            broken.rows = rows;
            QVERIFY(KeptFrameStore::unpack(broken).isNull());
        }
    }

    // The capture's frames read from the store stitch to the very image the
    // frames in memory give (the same seams, bands and pinned finding), and
    // text frames take a small part of their pixels' bytes.
    void stitchFromStoreIsIdentical_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("header");
        QTest::addColumn<bool>("button");
        QTest::newRow("scale 1, plain page") << 1.0 << 0 << false;
        QTest::newRow("scale 2, sticky bars and a floating button") << 2.0 << 40 << true;
    }
    void stitchFromStoreIsIdentical() {
        QFETCH(double, scale);
        QFETCH(int, header);
        QFETCH(bool, button);
        if (!SyntheticPage::loadFont()) QSKIP("DejaVu Sans is not installed");
        SyntheticPageSpec spec;
        spec.scale = scale;
        spec.headerHeight = header;
        spec.footerHeight = header / 2;
        spec.floatingButton = button;
        spec.repeatedRows = 120;
        const SyntheticPage page(spec);
        const int travel = page.bandPx() * 2 / 3;
        const std::vector<int> offsets = page.offsetsFromTravels({travel}, true);
        const std::vector<QImage> frames = page.frames(offsets);
        QVERIFY(frames.size() >= 4);
        KeptFrameStore store;
        for (const QImage &f : frames) QVERIFY(store.add(f));
        store.flush();
        QVERIFY2(store.storedBytes() * 4 < store.pixelBytes(),
                 qPrintable(QStringLiteral("%1 of %2 bytes").arg(store.storedBytes()).arg(store.pixelBytes())));

        std::vector<int> commanded{0};
        std::vector<std::optional<int>> known{std::nullopt};
        for (size_t i = 1; i < offsets.size(); ++i) {
            commanded.push_back(travel);
            known.push_back(offsets[i] - offsets[i - 1]);
        }
        const int h = page.frameHeight();
        const auto fromMemory = StitchPipeline::finishAuto(frames, commanded, 1.0, h, std::nullopt, scale, {}, known);
        const auto fromStore = StitchPipeline::finishAuto(store, commanded, 1.0, h, std::nullopt, scale, {}, known);
        QVERIFY(fromMemory.ok() && fromStore.ok());
        QVERIFY(fromStore.value().image == fromMemory.value().image);
        QCOMPARE(fromStore.value().image.devicePixelRatio(), scale);
        QCOMPARE(fromStore.value().headerHeight, fromMemory.value().headerHeight);
        QCOMPARE(fromStore.value().uncertainSeams, fromMemory.value().uncertainSeams);
        QVERIFY(fromStore.value().image ==
                page.groundTruth(offsets).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        const int hdr = fromMemory.value().headerHeight, ftr = fromMemory.value().footerHeight;
        QCOMPARE(PinnedContent::repeatsInResult(store, known, hdr, ftr),
                 PinnedContent::repeatsInResult(frames, known, hdr, ftr));
        QCOMPARE(PinnedContent::repeatsInResult(store, known, hdr, ftr), button);
        // The stitch's own check for content that stayed put finds what a
        // pass of its own over the frames finds.
        const auto manual = ScrollStitcher::stitch(frames, {}, std::nullopt, scale);
        QVERIFY(manual.ok());
        QCOMPARE(
            manual.value().pinnedRepeats,
            PinnedContent::repeatsInResult(frames, StitchPipeline::exactTravels(manual.value(), ImageFrames(frames)),
                                           manual.value().headerHeight, manual.value().footerHeight));
        // Decoded ahead on workers, as Done reads them: the same image.
        const ReadAheadFrames ahead(store, 2);
        const auto fromAhead = StitchPipeline::finishAuto(ahead, commanded, 1.0, h, std::nullopt, scale, {}, known);
        QVERIFY(fromAhead.ok());
        QVERIFY(fromAhead.value().image == fromMemory.value().image);
    }

    // Frames read ahead come back as the source holds them, in order, out of
    // order and after a jump back; the ends of the source are respected.
    void readAheadGivesEachFrame() {
        std::vector<QImage> frames;
        for (int i = 0; i < 7; ++i) frames.push_back(keptFrameFixture(16, 8, QImage::Format_RGB32, i + 1));
        KeptFrameStore store;
        for (const QImage &f : frames) QVERIFY(store.add(f));
        store.flush();
        const ReadAheadFrames ahead(store, 3);
        QCOMPARE(ahead.count(), 7);
        for (int i : {0, 1, 2, 5, 6, 3, 0, 4, 6}) {
            QCOMPARE(ahead.size(i), frames[size_t(i)].size());
            QVERIFY2(ahead.frame(i) == frames[size_t(i)], qPrintable(QString::number(i)));
        }
    }

    // The canvas refuses rows past its byte limit before taking memory for
    // them, and hands its rows over as one image: RGB32 made opaque, other
    // formats converted.
    void canvasGrowsAndRefuses() {
        QImage rgb(5, 4, QImage::Format_RGB32);
        rgb.fill(0x00123456u);  // the unused byte left clear
        const QImage argb = keptFrameFixture(5, 4, QImage::Format_ARGB32, 9);
        StitchCanvas canvas(5, 5 * 4 * 7);
        QCOMPARE(canvas.append(rgb, 1, 3), StitchCanvas::Added::ok);
        QCOMPARE(canvas.append(argb, 0, 4), StitchCanvas::Added::ok);
        QCOMPARE(canvas.append(argb, 0, 1), StitchCanvas::Added::tooLarge);
        QCOMPARE(canvas.height(), qint64(7));
        const QImage image = canvas.take(2.0);
        QCOMPARE(image.size(), QSize(5, 7));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.pixel(0, 0), 0xff123456u);
        QVERIFY(image.copy(0, 3, 5, 4) == argb.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(canvas.height(), qint64(0));
        QVERIFY(canvas.take(1.0).isNull());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestKeptFrames)
#include "tst_kept_frames.moc"
