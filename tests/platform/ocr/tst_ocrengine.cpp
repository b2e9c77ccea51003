// Tesseract behind OcrEngine, for real: rendered text in, lines and pixel
// boxes out, on light and dark backgrounds, in tall images cut into strips,
// and on several threads at once.
#include "platform/ocr/ImportSlots.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/tesseract/StrideIndexing.h"
#include "testing/TextImages.h"

#include <QFuture>
#include <QPainter>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <QtConcurrent>

#include <dlfcn.h>

namespace {

// The recognized line that best overlaps `box`, or nullptr.
const OcrLine *lineOver(const OcrResult &result, const QRect &box) {
    const OcrLine *best = nullptr;
    int bestArea = 0;
    for (const OcrLine &line : result.lines) {
        const QRect overlap = line.box.intersected(box);
        const int area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = &line;
        }
    }
    return best;
}

QStringList texts(const OcrResult &result) {
    QStringList out;
    for (const OcrLine &line : result.lines) out << line.text;
    return out;
}

// A screen-like page: a header bar, a side list and two columns of body
// text, in the given colours; the header and a button take their own.
struct PageColours {
    QColor paper, ink, header, headerInk, button, buttonInk;
};

QImage page(const PageColours &colours, QStringList *shown) {
    const QStringList side = {"Settings", "Storage network", "Travel report", "Draft delivery", "Review history"};
    const QStringList left = {"order meeting settings schedule invoice request",
                              "network update shipping monthly archive", "support server order review contact feedback",
                              "request monthly report review schedule",
                              "release weekly travel settings invoice account"};
    const QStringList right = {"release feedback travel request travel archive",
                               "delivery report library security travel", "archive customer summary release planning",
                               "design settings project security update",
                               "download order shipping timeline draft history"};
    std::vector<TextImages::Line> body;
    for (int i = 0; i < int(left.size()); ++i) body.push_back({left[i], 16, {270, 100 + i * 26}});
    for (int i = 0; i < int(right.size()); ++i) body.push_back({right[i], 16, {820, 100 + i * 26}});
    QImage image = TextImages::render({1360, 360}, body, colours.paper, colours.ink);
    QPainter painter(&image);
    // The side list on a panel of its own, as pages have.
    painter.drawImage(0, 56, TextImages::render({230, 304}, {}, colours.paper.darker(106), colours.ink));
    std::vector<TextImages::Line> list;
    for (int i = 0; i < int(side.size()); ++i) list.push_back({side[i], 15, {16, 44 + i * 34}});
    painter.drawImage(0, 56, TextImages::render({230, 304}, list, colours.paper.darker(106), colours.ink));
    painter.drawImage(0, 0,
                      TextImages::render({1360, 56}, {{QStringLiteral("Approved feedback market"), 22, {24, 12}}},
                                         colours.header, colours.headerInk));
    painter.drawImage(
        820, 250,
        TextImages::render({150, 40}, {{QStringLiteral("Weekly"), 16, {24, 8}}}, colours.button, colours.buttonInk));
    painter.end();
    *shown = QStringList{QStringLiteral("Approved feedback market")} + side + left + right +
             QStringList{QStringLiteral("Weekly")};
    return image;
}

// The words of `lines`, sorted (marks that are not letters left out):
// Tesseract may join lines of two columns into one, the same either way.
QStringList sortedWords(const QStringList &lines) {
    static const QRegularExpression notLetters(QStringLiteral("[^A-Za-z]+"));
    QStringList words = lines.join(u' ').split(notLetters, Qt::SkipEmptyParts);
    words.sort();
    return words;
}

}  // namespace

Q_DECLARE_METATYPE(PageColours)

class TestOcrEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(OcrEngine::forThisThread(), "Tesseract with English data must start"); }

    // Every form the image can be handed over in reads dark text on a light
    // page and light text on a coloured band, with the boxes in place.
    void everyInputFormReadsTheText_data() {
        QTest::addColumn<int>("form");
        QTest::newRow("colour") << int(OcrEngine::InputForm::colour);
        QTest::newRow("grey") << int(OcrEngine::InputForm::grey);
        QTest::newRow("binarised") << int(OcrEngine::InputForm::binarised);
    }
    void everyInputFormReadsTheText() {
        QFETCH(int, form);
        OcrEngine::Config config;
        config.input = OcrEngine::InputForm(form);
        const auto engine = OcrEngine::create(config);
        QVERIFY(engine);
        std::vector<QRect> boxes;
        QImage image = TextImages::render({640, 200}, {{QStringLiteral("Quarterly budget review"), 20, {40, 30}}},
                                          QColor(248, 248, 248), QColor(40, 40, 40), &boxes);
        std::vector<QRect> bandBoxes;
        const QImage band =
            TextImages::render({640, 80}, {{QStringLiteral("Invoices are due on Friday"), 20, {40, 20}}},
                               QColor(31, 78, 140), Qt::white, &bandBoxes);
        QPainter(&image).drawImage(0, 120, band);
        boxes.push_back(bandBoxes[0].translated(0, 120));

        const OcrResult result = engine->recognize(image);
        QVERIFY(result.ok());
        const QStringList expected = {QStringLiteral("Quarterly budget review"),
                                      QStringLiteral("Invoices are due on Friday")};
        for (size_t i = 0; i < boxes.size(); ++i) {
            const OcrLine *line = lineOver(result, boxes[i]);
            QVERIFY2(line, qPrintable(texts(result).join(" | ")));
            QCOMPARE(line->text, expected[int(i)]);
        }
    }

    void readsLinesAndBoxes_data() {
        QTest::addColumn<QColor>("paper");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<int>("pixelSize");
        // A HiDPI image is read scaled down; its boxes are in its own pixels.
        QTest::addColumn<double>("dpr");
        QTest::newRow("light, 15 px") << QColor(Qt::white) << QColor(Qt::black) << 15 << 1.0;
        QTest::newRow("light, 28 px") << QColor(250, 250, 250) << QColor(40, 40, 40) << 28 << 1.0;
        QTest::newRow("dark, 15 px") << QColor(30, 30, 30) << QColor(230, 230, 230) << 15 << 1.0;
        QTest::newRow("dark, 28 px") << QColor(Qt::black) << QColor(Qt::white) << 28 << 1.0;
        QTest::newRow("light, 30 px at 2x") << QColor(Qt::white) << QColor(Qt::black) << 30 << 2.0;
        QTest::newRow("dark, 28 px at 2x") << QColor(30, 30, 30) << QColor(230, 230, 230) << 28 << 2.0;
        QTest::newRow("light, 42 px at 3x") << QColor(250, 250, 250) << QColor(40, 40, 40) << 42 << 3.0;
    }
    void readsLinesAndBoxes() {
        QFETCH(QColor, paper);
        QFETCH(QColor, ink);
        QFETCH(int, pixelSize);
        QFETCH(double, dpr);
        const std::vector<TextImages::Line> lines = {
            {QStringLiteral("Quarterly budget review"), pixelSize, {40, 30}},
            {QStringLiteral("Invoices are due on Friday"), pixelSize, {40, 30 + 3 * pixelSize}},
        };
        std::vector<QRect> boxes;
        QImage image = TextImages::render({640 * int(std::ceil(dpr)), 240}, lines, paper, ink, &boxes);
        image.setDevicePixelRatio(dpr);

        const OcrResult result = OcrEngine::forThisThread()->recognize(image);
        QVERIFY(result.ok());
        QCOMPARE(result.lines.size(), size_t(2));
        for (size_t i = 0; i < lines.size(); ++i) {
            const OcrLine *line = lineOver(result, boxes[i]);
            QVERIFY2(line, qPrintable(texts(result).join(" | ")));
            QCOMPARE(line->text, lines[i].text);
            QVERIFY2(line->confidence > 0.6f && line->confidence <= 1.0f,
                     qPrintable(QString::number(line->confidence)));
            // The box hugs the glyphs: inside the font's line box, give or
            // take a pixel, and covering most of the text's width.
            QVERIFY2(boxes[i].adjusted(-2, -2, 2, 2).contains(line->box), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                                         .arg(line->box.x())
                                                                                         .arg(line->box.y())
                                                                                         .arg(line->box.width())
                                                                                         .arg(line->box.height())));
            QVERIFY(line->box.width() > boxes[i].width() * 9 / 10);
            QVERIFY(line->box.height() > pixelSize / 2);
        }
    }

    void blankImageHasNoLines() {
        QImage blank(400, 300, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);  // transparency reads as white paper
        const OcrResult result = OcrEngine::forThisThread()->recognize(blank);
        QVERIFY(result.ok());
        QVERIFY(result.lines.empty());
    }

    void refusesImagesItCannotRead() {
        const OcrResult null = OcrEngine::forThisThread()->recognize(QImage());
        QCOMPARE(null.errorDomain, QStringLiteral("OcrEngine"));
        QCOMPARE(null.errorCode, int(OcrEngine::badImage));
        const OcrResult wide =
            OcrEngine::forThisThread()->recognize(QImage(OcrEngine::kMaxSide + 1, 2, QImage::Format_Grayscale8));
        QCOMPARE(wide.errorCode, int(OcrEngine::badImage));
    }

    void dropsLinesUnderTheMinimumHeight() {
        const QImage image = TextImages::render({640, 200}, {{QStringLiteral("Small print here"), 16, {20, 20}},
                                                             {QStringLiteral("Large heading text"), 36, {20, 90}}});
        const OcrResult all = OcrEngine::forThisThread()->recognize(image);
        QCOMPARE(texts(all), QStringList({"Small print here", "Large heading text"}));
        const OcrResult tall = OcrEngine::forThisThread()->recognize(image, 24);
        QCOMPARE(texts(tall), QStringList({"Large heading text"}));
        // The minimum is in the image's own pixels, a HiDPI one's too.
        QImage hidpi = TextImages::render({1280, 400}, {{QStringLiteral("Small print here"), 32, {40, 40}},
                                                        {QStringLiteral("Large heading text"), 72, {40, 180}}});
        hidpi.setDevicePixelRatio(2);
        QCOMPARE(texts(OcrEngine::forThisThread()->recognize(hidpi, 48)), QStringList({"Large heading text"}));
    }

    // Past one strip, a line that straddles the cut between two strips is
    // read once, whole, at its place in the full image.
    void tallImagesAreReadInStripsWithoutLosingOrDoublingLines() {
        // Strips of 2048 rows overlap by 256: the second starts at row 1792.
        const std::vector<TextImages::Line> lines = {
            {QStringLiteral("Top of the page"), 24, {30, 40}},
            {QStringLiteral("Inside the overlap"), 24, {30, 1850}},
            {QStringLiteral("Across the first edge"), 24, {30, 2035}},
            {QStringLiteral("Across the second start"), 24, {30, 1792 + 2048 - 256 - 10}},
            {QStringLiteral("Bottom of the page"), 24, {30, 5950}},
        };
        std::vector<QRect> boxes;
        const QImage image = TextImages::render({600, 6000}, lines, Qt::white, Qt::black, &boxes);
        const OcrResult result = OcrEngine::forThisThread()->recognize(image);
        QVERIFY(result.ok());
        QCOMPARE(texts(result), QStringList({"Top of the page", "Inside the overlap", "Across the first edge",
                                             "Across the second start", "Bottom of the page"}));
        for (size_t i = 0; i < boxes.size(); ++i) QVERIFY(boxes[i].intersects(result.lines[i].box));
    }

    // Two engines reading bands of one page side by side find the same
    // lines, in the same order, as one engine: where the cut falls in a gap
    // between lines, and where no row repeats (a striped background) and
    // lines lie across the cut.
    void bandsReadTheSameLinesAsOnePass_data() {
        QTest::addColumn<bool>("striped");
        QTest::newRow("plain") << false;
        QTest::newRow("striped") << true;
    }
    void bandsReadTheSameLinesAsOnePass() {
        QFETCH(bool, striped);
        std::vector<TextImages::Line> lines;
        QStringList expected;
        for (int i = 0; i < 14; ++i) {
            const QString text = QStringLiteral("Band line %1 reads the quarterly budget").arg(i + 1);
            lines.push_back({text, 20, {30, 20 + i * 50}});
            expected << text;
        }
        QImage page = TextImages::render({700, 720}, lines);
        for (int y = 1; striped && y < page.height(); y += 2) {
            auto *row = reinterpret_cast<QRgb *>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x) {
                if (row[x] == qRgb(255, 255, 255)) row[x] = qRgb(236, 236, 236);
            }
        }
        for (const int bands : {1, 2}) {
            OcrEngine::Config config;
            config.bands = bands;
            const auto engine = OcrEngine::create(config);
            QVERIFY(engine);
            // Twice: the second engine starts with the first page, the
            // second page finds it running.
            QCOMPARE(texts(engine->recognize(page)), expected);
            QCOMPARE(texts(engine->recognize(page)), expected);
        }
    }

    // Light, dark and mixed pages (a dark header bar and a dark button on a
    // light page, which Tesseract reads inverted line by line) read word for
    // word as shown: the engine's OpenMP regions, run by a plain call on the
    // recognizing thread, give what the OpenMP runtime gave.
    void readsLightDarkAndMixedPages_data() {
        QTest::addColumn<PageColours>("colours");
        const QColor white(Qt::white), black(34, 34, 34);
        QTest::newRow("light") << PageColours{
            white, black, QColor(240, 242, 245), black, QColor(227, 236, 247), QColor(31, 78, 140)};
        QTest::newRow("dark") << PageColours{QColor(30, 30, 30),    QColor(212, 212, 212), QColor(51, 56, 66),
                                             QColor(230, 230, 230), QColor(38, 79, 120),   white};
        QTest::newRow("mixed") << PageColours{white, black, QColor(31, 78, 140), white, QColor(46, 125, 50), white};
    }
    void readsLightDarkAndMixedPages() {
        QFETCH(PageColours, colours);
        QStringList shown;
        const QImage image = page(colours, &shown);
        const OcrResult result = OcrEngine::forThisThread()->recognize(image);
        QVERIFY(result.ok());
        QCOMPARE(sortedWords(texts(result)), sortedWords(shown));
        // The regions did run through the stand-ins: Tesseract calls the
        // plugin's, not the runtime's.
        const std::vector<ImportSlots::Slot> bound = ImportSlots::find("libtesseract.so", "GOMP_parallel_sections");
        QVERIFY(!bound.empty());
        for (const ImportSlots::Slot &slot : bound) {
            Dl_info where{};
            QVERIFY(dladdr(*slot.address, &where) && where.dli_fname);
            QVERIFY2(QByteArray(where.dli_fname).contains("quibra_ocr_tesseract"), where.dli_fname);
        }
    }

    // Tesseract's tensor index methods run as the plugin's stand-ins, and a
    // page read through them gives the very lines and boxes the library's
    // own methods give (each slot put back to the library's method for a
    // second read, then to the stand-in again).
    void indexStandInsReadWhatTheLibraryReads_data() { readsLightDarkAndMixedPages_data(); }
    void indexStandInsReadWhatTheLibraryReads() {
        QFETCH(PageColours, colours);
        QStringList shown;
        const QImage image = page(colours, &shown);
        OcrEngine *engine = OcrEngine::forThisThread();
        QVERIFY(engine);
        void *tesseract = dlopen("libtesseract.so.5", RTLD_LAZY | RTLD_NOLOAD);
        QVERIFY(tesseract);
        std::vector<std::pair<ImportSlots::Slot, void *>> standIns;
        for (const char *symbol : StrideIndexing::kSymbols) {
            void *own = dlsym(tesseract, symbol);
            QVERIFY2(own, symbol);
            const std::vector<ImportSlots::Slot> found = ImportSlots::find("libtesseract.so", symbol);
            QVERIFY2(!found.empty(), symbol);
            for (const ImportSlots::Slot &slot : found) {
                Dl_info where{};
                QVERIFY(dladdr(*slot.address, &where) && where.dli_fname);
                QVERIFY2(QByteArray(where.dli_fname).contains("quibra_ocr_tesseract"), symbol);
                standIns.emplace_back(slot, *slot.address);
            }
        }
        const OcrResult throughStandIns = engine->recognize(image);
        for (const char *symbol : StrideIndexing::kSymbols) {
            for (const ImportSlots::Slot &slot : ImportSlots::find("libtesseract.so", symbol))
                QVERIFY(ImportSlots::write(slot, dlsym(tesseract, symbol)));
        }
        const OcrResult throughLibrary = engine->recognize(image);
        for (const auto &[slot, standIn] : standIns) QVERIFY(ImportSlots::write(slot, standIn));
        dlclose(tesseract);
        QVERIFY(throughStandIns.ok() && throughLibrary.ok());
        QCOMPARE(texts(throughStandIns), texts(throughLibrary));
        QCOMPARE(sortedWords(texts(throughStandIns)), sortedWords(shown));
        for (size_t i = 0; i < throughStandIns.lines.size(); ++i)
            QCOMPARE(throughStandIns.lines[i].box, throughLibrary.lines[i].box);
    }

    // A loaded library's import slots hold the functions the dynamic linker
    // bound and are listed by name; a symbol it does not import, or a library
    // not loaded, has none.
    void importSlotsHoldTheBoundFunctions() {
        const std::vector<ImportSlots::Slot> bound = ImportSlots::find("libQt6Core.so", "malloc");
        QVERIFY(!bound.empty());
        for (const ImportSlots::Slot &slot : bound) QCOMPARE(*slot.address, dlsym(RTLD_DEFAULT, "malloc"));
        QVERIFY(ImportSlots::find("libQt6Core.so", "quibra_not_imported").empty());
        QVERIFY(ImportSlots::find("libquibra-not-loaded.so", "malloc").empty());
        const std::vector<std::string> names = ImportSlots::importedNames("libQt6Core.so");
        QVERIFY(std::find(names.begin(), names.end(), "malloc") != names.end());
        QVERIFY(std::find(names.begin(), names.end(), "quibra_not_imported") == names.end());
        QVERIFY(ImportSlots::importedNames("libquibra-not-loaded.so").empty());
    }

    // Each worker has its own engine, so recognitions run side by side.
    void workersEachHaveTheirOwnEngine() {
        const QImage image = TextImages::render({500, 80}, {{QStringLiteral("Parallel workers agree"), 22, {20, 20}}});
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        QList<QFuture<QPair<quintptr, QStringList>>> runs;
        for (int i = 0; i < 3; ++i) {
            runs << QtConcurrent::run(&pool, [image] {
                OcrEngine *engine = OcrEngine::forThisThread();
                return qMakePair(reinterpret_cast<quintptr>(engine), texts(engine->recognize(image)));
            });
        }
        QSet<quintptr> engines;
        for (auto &run : runs) {
            const auto [engine, lines] = run.result();
            engines.insert(engine);
            QCOMPARE(lines, QStringList({"Parallel workers agree"}));
        }
        QVERIFY(!engines.contains(0));
        QVERIFY(!engines.contains(reinterpret_cast<quintptr>(OcrEngine::forThisThread())));
    }

    // A scope's flag ends the long pass read under it (on two bands, so the
    // second band's thread too), and only that one: a page read meanwhile on
    // another thread, and the same engine afterwards, read as ever.
    void stopScopeEndsOnlyItsOwnPass() {
        std::vector<TextImages::Line> lines;
        for (int y = 20; y < 16000; y += 60)
            lines.push_back({QStringLiteral("A long page of words %1").arg(y), 24, {20, y}});
        const QImage image = TextImages::render({900, 16000}, lines, Qt::white, Qt::black);
        const QImage small = TextImages::render({300, 60}, {{"Undisturbed", 22, {10, 10}}});
        OcrEngine::Config config;
        config.bands = 2;
        const std::unique_ptr<OcrEngine> engine = OcrEngine::create(config);
        QVERIFY(engine);
        std::atomic<bool> stop{false};
        QElapsedTimer clock;
        clock.start();
        QFuture<OcrResult> run = QtConcurrent::run([&] {
            const OcrEngine::StopScope scope(stop);
            return engine->recognize(image);
        });
        QTest::qWait(300);
        QVERIFY2(!run.isFinished(), "the page must take longer than the wait");
        QCOMPARE(texts(OcrEngine::forThisThread()->recognize(small)), QStringList{"Undisturbed"});
        stop = true;
        const qint64 stoppedAt = clock.elapsed();
        const OcrResult result = run.result();
        QVERIFY2(clock.elapsed() - stoppedAt < 8000, qPrintable(QString::number(clock.elapsed() - stoppedAt)));
        QCOMPARE(result.errorCode, int(OcrEngine::cancelled));
        QVERIFY(!OcrEngine::isCancelled());
        QCOMPARE(texts(engine->recognize(small)), QStringList{"Undisturbed"});
    }

    // Quitting cancels a long pass (a tall page of text, eight strips) well
    // before its end, and every pass after it. Cancelling cannot be undone: this test runs last.
    void cancelEndsRecognitionAtOnce() {
        std::vector<TextImages::Line> lines;
        for (int y = 20; y < 16000; y += 60)
            lines.push_back({QStringLiteral("A long page of words %1").arg(y), 24, {20, y}});
        const QImage image = TextImages::render({900, 16000}, lines, Qt::white, Qt::black);
        QElapsedTimer clock;
        clock.start();
        QFuture<OcrResult> run = QtConcurrent::run([image] { return OcrEngine::forThisThread()->recognize(image); });
        QTest::qWait(300);
        QVERIFY2(!run.isFinished(), "the page must take longer than the wait");
        QVERIFY(!OcrEngine::isCancelled());
        OcrEngine::cancelAll();
        const qint64 cancelledAt = clock.elapsed();
        const OcrResult result = run.result();
        // The pass ends at the next strip or word it reaches, not after the
        // page's eight strips; bounded far above that for a loaded machine.
        QVERIFY2(clock.elapsed() - cancelledAt < 8000, qPrintable(QString::number(clock.elapsed() - cancelledAt)));
        QCOMPARE(result.errorCode, int(OcrEngine::cancelled));
        QVERIFY(OcrEngine::isCancelled());
        const OcrResult later =
            OcrEngine::forThisThread()->recognize(TextImages::render({300, 60}, {{"Later", 22, {10, 10}}}));
        QCOMPARE(later.errorCode, int(OcrEngine::cancelled));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOcrEngine)
#include "tst_ocrengine.moc"
