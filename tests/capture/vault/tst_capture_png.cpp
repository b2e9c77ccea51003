#include "capture/vault/CapturePng.h"
#include "capture/vault/PngRowFilters.h"
#include "capture/vault/PngStripeEncoder.h"
#include "support/AtomicFile.h"
#include "testing/TextImages.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>

#include <zlib.h>

namespace {

// Noise over a gradient, with a few flat runs: every filter and every kind
// of deflate block gets used, and a wrong byte anywhere shows.
QImage pngPixels(QSize size, QImage::Format format, quint32 seed = 5) {
    QImage image(size, format);
    QRandomGenerator rng(seed);
    const bool alpha = image.hasAlphaChannel();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool flat = (y / 7) % 3 == 0;
            const int noise = flat ? 0 : int(rng.bounded(256));
            const int a = alpha ? int((x * 7 + y * 3 + noise) % 256) : 255;
            const QColor c(uchar(x + noise), uchar(y * 3), uchar(noise ^ x), a);
            image.setPixelColor(x, y, c);
        }
    }
    return image;
}

// A flat screen of text: light paper, dark lines of words.
QImage textScreen(QSize size) {
    std::vector<TextImages::Line> lines;
    for (int y = 8; y < size.height() - 20; y += 22)
        lines.push_back({QStringLiteral("Quarterly planning review, notes %1 and the budget").arg(y), 14, {12, y}});
    return TextImages::render(size, lines, QColor(250, 250, 248), QColor(30, 30, 30));
}

// A photo: smooth light over the frame and a camera's grain.
QImage photoLike(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(rng.bounded(9)) - 4;
            const double wave = std::sin(x / 37.0) * std::cos(y / 23.0);
            row[x] = qRgb(std::clamp(90 + x / 8 + int(40 * wave) + grain, 0, 255),
                          std::clamp(120 + int(60 * wave) + grain, 0, 255), std::clamp(160 + y / 6 + grain, 0, 255));
        }
    }
    return image;
}

// The colour type byte of the IHDR chunk.
int pngColourType(const QByteArray &png) {
    return png.size() > 25 ? uchar(png.at(25)) : -1;
}

// The chunks of a PNG: their types in order, each IDAT's bytes, and whether
// every CRC is right.
struct PngChunks {
    QStringList types;
    QByteArray idat;
    bool crcsRight = true;
};

PngChunks chunksOf(const QByteArray &png) {
    PngChunks chunks;
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (pos + 12 + qsizetype(length) > png.size()) break;
        const QByteArray typeAndData = png.mid(pos + 4, 4 + length);
        chunks.types << QString::fromLatin1(typeAndData.left(4));
        if (typeAndData.startsWith("IDAT")) chunks.idat += typeAndData.mid(4);
        const quint32 crc =
            quint32(crc32_z(0, reinterpret_cast<const Bytef *>(typeAndData.constData()), size_t(typeAndData.size())));
        chunks.crcsRight &= crc == qFromBigEndian<quint32>(png.constData() + pos + 8 + length);
        pos += 12 + length;
    }
    return chunks;
}

// A desktop's PNG of `image` as a screenshot tool writes it (Qt's writer:
// a pHYs chunk of its own, and a text chunk naming the tool).
QByteArray desktopPng(const QImage &image) {
    QImage tagged = image;
    tagged.setText(QStringLiteral("Software"), QStringLiteral("a screenshot tool"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(tagged);
    return bytes;
}

// `png` with a chunk of `type` put in right after its IHDR.
QByteArray withChunkAfterHeader(const QByteArray &png, const char *type, const QByteArray &data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    const quint32 crc =
        quint32(crc32_z(0, reinterpret_cast<const Bytef *>(chunk.constData()) + 4, size_t(chunk.size() - 4)));
    QByteArray crcBytes(4, '\0');
    qToBigEndian(crc, crcBytes.data());
    return png.left(33) + chunk + crcBytes + png.mid(33);
}

}  // namespace

class TestCapturePng : public QObject {
    Q_OBJECT
private slots:
    // Through the capture path, every stripe count decodes to the very
    // pixels that went in, at the edges of the size range too.
    void roundTripIsPixelExact_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<int>("stripes");  // 0: as the encoder chooses
        QTest::newRow("1x1 rgb") << QSize(1, 1) << QImage::Format_RGB32 << 0;
        QTest::newRow("1x1 argb") << QSize(1, 1) << QImage::Format_ARGB32 << 0;
        QTest::newRow("3x10001 rgb, 7 stripes") << QSize(3, 10001) << QImage::Format_RGB32 << 7;
        QTest::newRow("3x10001 argb, 1 stripe") << QSize(3, 10001) << QImage::Format_ARGB32 << 1;
        QTest::newRow("4K rgb") << QSize(3840, 2160) << QImage::Format_RGB32 << 0;
        QTest::newRow("4K argb, 5 stripes") << QSize(3840, 2160) << QImage::Format_ARGB32 << 5;
        QTest::newRow("more stripes than rows") << QSize(5, 3) << QImage::Format_RGB32 << 8;
        QTest::newRow("odd width premultiplied") << QSize(257, 33) << QImage::Format_ARGB32_Premultiplied << 3;
        QTest::newRow("rgb888") << QSize(101, 40) << QImage::Format_RGB888 << 2;
    }
    void roundTripIsPixelExact() {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(int, stripes);
        const QImage source = pngPixels(size, format);
        const bool alpha = source.hasAlphaChannel();
        const QImage::Format plain = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        const QImage expected = source.convertToFormat(plain);
        const auto check = [&](const std::optional<QByteArray> &png) {
            QVERIFY(png);
            QCOMPARE(pngColourType(*png), alpha ? 6 : 2);
            QImage back;
            QVERIFY(back.loadFromData(*png, "png"));
            QCOMPARE(back.size(), size);
            QVERIFY(back.convertToFormat(plain) == expected);
        };
        PngStripeEncoder::Options options;
        options.stripes = stripes;
        for (auto filter :
             {PngStripeEncoder::RowFilter::none, PngStripeEncoder::RowFilter::sub, PngStripeEncoder::RowFilter::up,
              PngStripeEncoder::RowFilter::average, PngStripeEncoder::RowFilter::paeth}) {
            options.filter = filter;
            check(PngStripeEncoder::encode(source, options));
            if (size.width() * size.height() > 1'000'000) break;  // one filter is enough for 4K
        }
        check(CapturePng::encode(source));
        // The vault writes the stripes' buffers straight into the file: the
        // same bytes as the one-block form.
        const std::optional<GatheredBytes> gathered = CapturePng::encodeGathered(source);
        QVERIFY(gathered);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("capture.png"));
        QVERIFY(AtomicFile::createExclusive(path, *gathered));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray fromFile = written.readAll();
        QCOMPARE(fromFile, gathered->joined());
        check(fromFile);
    }

    // None and up taken straight from the image's rows give the bytes of
    // packing the rows and filtering them, at every width around the
    // several-pixel steps and for both pixel sizes.
    void sourceRowFiltersMatchPackedOnes() {
        QRandomGenerator rng(5);
        for (const int channels : {3, 4}) {
            for (const int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 17, 64, 1921}) {
                const auto pixels = static_cast<size_t>(width);
                std::vector<QRgb> above(pixels), row(pixels);
                for (int x = 0; x < width; ++x) {
                    above[size_t(x)] = rng.generate();
                    row[size_t(x)] = rng.generate();
                }
                const qsizetype rowBytes = qsizetype(width) * channels;
                const auto bytes = static_cast<size_t>(rowBytes);
                std::vector<uchar> packedAbove(bytes), packedRow(bytes), zeros(bytes, 0);
                PngRowFilters::packRow(above.data(), packedAbove.data(), width, channels);
                PngRowFilters::packRow(row.data(), packedRow.data(), width, channels);
                for (const auto filter : {PngStripeEncoder::RowFilter::none, PngStripeEncoder::RowFilter::up}) {
                    for (const bool firstRow : {false, true}) {
                        // One byte past the row: a step must not write there.
                        std::vector<uchar> expected(bytes + 2, 0xa5), got(bytes + 2, 0xa5);
                        PngRowFilters::filterRow(filter, packedRow.data(), firstRow ? zeros.data() : packedAbove.data(),
                                                 expected.data(), rowBytes, channels);
                        PngRowFilters::filterSourceRow(filter, row.data(), firstRow ? nullptr : above.data(),
                                                       got.data(), width, channels);
                        QVERIFY2(got == expected, qPrintable(QStringLiteral("channels %1, width %2, filter %3%4")
                                                                 .arg(channels)
                                                                 .arg(width)
                                                                 .arg(int(filter))
                                                                 .arg(firstRow ? ", first row" : "")));
                    }
                }
            }
        }
    }

    // Captures get the row filter that suits their pixels: none for a flat
    // screen of text, up for a photo, each stripe of a
    // mixed screen its own; never a file larger than the up filter alone
    // gave, and always the very pixels.
    void filterSuitsTheImage_data() {
        QTest::addColumn<QImage>("image");
        // The whole image's filter; -1: not checked.
        QTest::addColumn<int>("expected");
        QTest::newRow("text") << textScreen({640, 400}) << int(PngStripeEncoder::RowFilter::none);
        QTest::newRow("photo") << photoLike({640, 400}) << int(PngStripeEncoder::RowFilter::up);
        QImage mixed = photoLike({640, 800});
        {
            QPainter painter(&mixed);
            painter.drawImage(0, 400, textScreen({640, 400}));
        }
        QTest::newRow("photo above text") << mixed << -1;
    }
    void filterSuitsTheImage() {
        QFETCH(QImage, image);
        QFETCH(int, expected);
        const auto chosen = int(PngStripeEncoder::chooseFilter(image));
        if (expected >= 0) QCOMPARE(chosen, expected);
        PngStripeEncoder::Options up;
        up.stripes = 2;
        PngStripeEncoder::Options chosenPerStripe = up;
        chosenPerStripe.filter = std::nullopt;
        const auto before = PngStripeEncoder::encode(image, up);
        const auto now = PngStripeEncoder::encode(image, chosenPerStripe);
        QVERIFY(before && now);
        QVERIFY2(now->size() <= before->size(),
                 qPrintable(QStringLiteral("%1 > %2").arg(now->size()).arg(before->size())));
        QImage back;
        QVERIFY(back.loadFromData(*now, "png"));
        QVERIFY(back.convertToFormat(QImage::Format_RGB32) == image);
        if (QByteArray(QTest::currentDataTag()) == "photo above text") {
            // The photo's stripe predicts, the text's stripe does not: the
            // file beats both filters alone.
            PngStripeEncoder::Options none = up;
            none.filter = PngStripeEncoder::RowFilter::none;
            QVERIFY(now->size() < PngStripeEncoder::encode(image, none)->size());
            QVERIFY(now->size() < before->size());
        }
    }

    // The resolution rules hold for the striped encoder and for images left
    // to Qt's writer (grey stays grey there).
    void resolutionOnBothWriters_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<double>("dpi");  // 0: no pHYs chunk
        QTest::addColumn<int>("colourType");
        QTest::newRow("rgb 1x") << QImage::Format_RGB32 << 1.0 << 72.0 << 2;
        QTest::newRow("rgb 2x") << QImage::Format_RGB32 << 2.0 << 144.0 << 2;
        QTest::newRow("argb fewer pixels than points") << QImage::Format_ARGB32 << 0.6 << 0.0 << 6;
        QTest::newRow("grey 2x") << QImage::Format_Grayscale8 << 2.0 << 144.0 << 0;
        QTest::newRow("grey fewer pixels than points") << QImage::Format_Grayscale8 << 0.6 << 0.0 << 0;
    }
    void resolutionOnBothWriters() {
        QFETCH(QImage::Format, format);
        QFETCH(double, dpr);
        QFETCH(double, dpi);
        QFETCH(int, colourType);
        QImage image = pngPixels({64, 12}, QImage::Format_ARGB32).convertToFormat(format);
        image.setDevicePixelRatio(dpr);
        const auto png = CapturePng::encode(image);
        QVERIFY(png);
        QCOMPARE(pngColourType(*png), colourType);
        const auto stored = CapturePng::storedDpi(*png);
        QCOMPARE(bool(stored), dpi != 0);
        if (stored) QVERIFY(qAbs(*stored - dpi) < 0.05);
        QImage back;
        QVERIFY(back.loadFromData(*png, "png"));
        QVERIFY(back.convertToFormat(QImage::Format_ARGB32) == image.convertToFormat(QImage::Format_ARGB32));
    }

    // The desktop's PNG becomes the capture's file with its pixel data as it
    // is: the resolution the vault writes for the picture, no text chunk,
    // every CRC right, and the same pixels.
    void desktopFileKeptAsItIs() {
        for (const double ratio : {1.0, 2.0}) {
            QImage image = photoLike({160, 90});
            const QByteArray desktop = desktopPng(image);
            image.setDevicePixelRatio(ratio);
            const auto kept = CapturePng::adopt(desktop, image);
            QVERIFY(kept);
            const PngChunks chunks = chunksOf(*kept);
            QCOMPARE(chunks.types.first(), QStringLiteral("IHDR"));
            QCOMPARE(chunks.types.count(QStringLiteral("pHYs")), 1);
            QVERIFY(!chunks.types.contains(QStringLiteral("tEXt")));
            QCOMPARE(chunks.types.last(), QStringLiteral("IEND"));
            QVERIFY(chunks.crcsRight);
            QCOMPARE(chunks.idat, chunksOf(desktop).idat);
            QVERIFY(qAbs(CapturePng::storedDpi(*kept).value_or(0) - 72 * ratio) < 0.05);
            QCOMPARE(CapturePng::storedDpi(*kept), CapturePng::storedDpi(*CapturePng::encode(image)));
            QImage pixels = image.convertToFormat(QImage::Format_RGB32);
            pixels.setDevicePixelRatio(1);
            QCOMPARE(QImage::fromData(*kept).convertToFormat(QImage::Format_RGB32), pixels);
        }
    }

    // Files in another form than the vault's are left to the encoder.
    void otherDesktopFilesAreEncoded_data() {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QImage>("image");
        const QImage image = photoLike({40, 30});
        const QByteArray plain = desktopPng(image);
        QByteArray interlaced = plain;
        interlaced[28] = 1;
        QTest::newRow("alpha channel") << desktopPng(pngPixels({40, 30}, QImage::Format_ARGB32))
                                       << pngPixels({40, 30}, QImage::Format_ARGB32);
        QTest::newRow("another size") << plain << photoLike({40, 31});
        QTest::newRow("interlaced") << interlaced << image;
        QTest::newRow("colour space") << withChunkAfterHeader(plain, "gAMA", QByteArray("\0\0\xb1\x8f", 4)) << image;
        QTest::newRow("cut short") << plain.chopped(12) << image;
        QTest::newRow("length past the end") << plain.left(8) + QByteArray("\x7f\xff\xff\xf0IHDR", 8) << image;
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more bytes than a header") << image;
        QTest::newRow("nothing") << QByteArray() << image;
    }
    void otherDesktopFilesAreEncoded() {
        QFETCH(QByteArray, png);
        QFETCH(QImage, image);
        QVERIFY(!CapturePng::adopt(png, image));
    }

    void nothingToEncodeOrRead() {
        QVERIFY(!CapturePng::encode(QImage()));
        QVERIFY(!CapturePng::encode(QImage(0, 5, QImage::Format_RGB32)));
        QVERIFY(!PngStripeEncoder::encode(QImage(), {}));
        // A PNG cut short, or bytes that only start like one, carry no DPI
        // and don't read past their end.
        QImage image = pngPixels({40, 40}, QImage::Format_RGB32);
        image.setDevicePixelRatio(2);
        const QByteArray png = *CapturePng::encode(image);
        QVERIFY(!CapturePng::storedDpi(png.left(40)));
        QByteArray lying = png.left(8) + QByteArray("\xff\xff\xff\xf0pHYs", 8);
        QVERIFY(!CapturePng::storedDpi(lying));
        QVERIFY(!CapturePng::storedDpi(QByteArray()));

        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png.left(png.size() / 3).replace(16, 4, QByteArray(4, '\0')));  // zero width, truncated
        file.close();
        QVERIFY(!CapturePng::imagePixelSize(broken));
    }

    // A file deflated in several stripes is one standard zlib stream: an
    // independent reader checks every chunk's CRC and the stream's Adler-32,
    // and decodes the same pixels.
    void stripedFileReadsTheSameElsewhere() {
        // The system's Python first: Debian's python3-pil belongs to it, while
        // a Python of the user's earlier on PATH may lack it.
        QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        if (python.isEmpty()) python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) QSKIP("python3 is not installed");
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
            const QImage source = pngPixels({301, 97}, format, 9);
            PngStripeEncoder::Options options;
            options.stripes = 6;
            options.filter = PngStripeEncoder::RowFilter::paeth;
            const auto png = PngStripeEncoder::encode(source, options);
            QVERIFY(png);
            QProcess reader;
            reader.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import binascii, struct, sys, zlib, io
data = sys.stdin.buffer.read()
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    assert struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])[0] == binascii.crc32(kind + body), kind
    if kind == b'IDAT': idat += body
    pos += 12 + n
zlib.decompress(idat)  # checks the Adler-32 trailer
try:
    from PIL import Image
except ImportError:
    sys.exit(3)
im = Image.open(io.BytesIO(data))
sys.stdout.buffer.write(im.mode.encode() + b'\n' + im.tobytes())
)")});
            QVERIFY(reader.waitForStarted());
            reader.write(*png);
            reader.closeWriteChannel();
            QVERIFY(reader.waitForFinished(60000));
            if (reader.exitCode() == 3) QSKIP("python3-pil is not installed");
            QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
            const QByteArray out = reader.readAllStandardOutput();
            const qsizetype eol = out.indexOf('\n');
            const bool alpha = format == QImage::Format_ARGB32;
            QCOMPARE(out.left(eol), alpha ? QByteArray("RGBA") : QByteArray("RGB"));
            const QImage rgb = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            QByteArray expected;
            for (int y = 0; y < rgb.height(); ++y)
                expected.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * (alpha ? 4 : 3));
            QVERIFY(out.mid(eol + 1) == expected);
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestCapturePng)
#include "tst_capture_png.moc"
