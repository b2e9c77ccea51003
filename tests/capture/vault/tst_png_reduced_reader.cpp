#include "capture/vault/CaptureThumbnailRenderer.h"
#include "capture/vault/PngReducedReader.h"
#include "testing/ProcessMemory.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Smooth ramps in every channel (and in alpha when it has one): any two
// fair ways of averaging it down agree within a few levels.
QImage ramps(QSize size, QImage::Format format) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / size.width(), y * 255 / size.height(),
                                 (x + y) * 255 / (size.width() + size.height()), 255 - y * 200 / size.height()));
    return image.convertToFormat(format);
}

QByteArray pngOf(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// An 8-bit RGB PNG with Adam7 interlacing, which Qt's writer never makes.
QByteArray interlacedPng(const QImage &image) {
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<QByteArray *>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char *>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<png_bytep> rows;
    for (int y = 0; y < rgb.height(); ++y) rows.push_back(const_cast<png_bytep>(rgb.constScanLine(y)));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Writes an interlaced 8-bit grey PNG of `size`, a few hundred kilobytes
// however large, row by row: the whole picture never sits in memory here.
bool writeLargeInterlacedPng(const QString &path, QSize size) {
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(size.width()), 0x80);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < size.height(); ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

std::optional<QImage> reduced(const QByteArray &data, QSize target) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return PngReducedReader::read(buffer, [target](const QSize &) { return target; });
}

// The largest difference of any channel of any pixel, both premultiplied.
int largestDifference(const QImage &a, const QImage &b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            for (int shift : {0, 8, 16, 24})
                largest = std::max(largest, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
        }
    return largest;
}

}  // namespace

class TestPngReducedReader : public QObject {
    Q_OBJECT
private slots:
    // Every kind of stored PNG comes out as Qt's decoder and smooth scaling
    // would show it, opaque ones without alpha.
    void readsEveryStoredFormatDown_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("target");
        QTest::newRow("RGB, a capture to a row") << QImage::Format_RGB32 << QSize(1440, 900) << QSize(320, 200);
        QTest::newRow("RGBA") << QImage::Format_ARGB32 << QSize(300, 200) << QSize(97, 65);
        QTest::newRow("grey") << QImage::Format_Grayscale8 << QSize(256, 256) << QSize(64, 64);
        QTest::newRow("palette") << QImage::Format_Indexed8 << QSize(200, 120) << QSize(50, 30);
        QTest::newRow("16-bit grey") << QImage::Format_Grayscale16 << QSize(128, 90) << QSize(32, 23);
        QTest::newRow("16-bit RGBA") << QImage::Format_RGBA64 << QSize(128, 90) << QSize(40, 28);
        QTest::newRow("tall strip") << QImage::Format_RGB32 << QSize(30, 3000) << QSize(3, 256);
        QTest::newRow("one side kept") << QImage::Format_RGB32 << QSize(513, 10) << QSize(512, 10);
    }
    void readsEveryStoredFormatDown() {
        QFETCH(QImage::Format, format);
        QFETCH(QSize, size);
        QFETCH(QSize, target);
        const QByteArray png = pngOf(ramps(size, format));
        const std::optional<QImage> image = reduced(png, target);
        QVERIFY(image);
        QCOMPARE(image->size(), target);
        const QImage full = QImage::fromData(png, "png");
        QCOMPARE(image->hasAlphaChannel(), full.hasAlphaChannel());
        // Compared at 8 bits a channel, as thumbnails are.
        const QImage expected = full.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                    .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int difference = largestDifference(*image, expected);
        QVERIFY2(difference <= 6, qPrintable(QStringLiteral("a channel differs by %1").arg(difference)));
    }

    // A pixel's colour counts as much as it shows: a clear pixel adds no
    // colour, however it is stored.
    void clearPixelsAddNoColour() {
        QImage image(4, 2, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 255, 255));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) image.setPixel(x, y, qRgba(255, 0, 0, 0));  // clear red
        const std::optional<QImage> image1 = reduced(pngOf(image), QSize(1, 1));
        QVERIFY(image1);
        QCOMPARE(image1->format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(image1->pixel(0, 0), qRgba(0, 0, 128, 128));  // premultiplied
    }

    // What it cannot read down it leaves to the full decoder, which still
    // makes the thumbnail.
    void leavesTheRestToTheFullDecoder_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("decoderReadsIt");
        const QImage picture = ramps(QSize(64, 48), QImage::Format_RGB32);
        const QByteArray png = pngOf(picture);
        QTest::newRow("interlaced") << interlacedPng(picture) << QSize(16, 12) << true;
        QTest::newRow("no reduction asked") << png << QSize(64, 48) << true;
        QTest::newRow("larger asked") << png << QSize(128, 96) << true;
        QTest::newRow("cut short in the pixels") << png.left(png.size() / 2) << QSize(16, 12) << false;
        QTest::newRow("cut short in the header") << png.left(20) << QSize(16, 12) << false;
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more") << QSize(16, 12) << false;
    }
    void leavesTheRestToTheFullDecoder() {
        QFETCH(QByteArray, data);
        QFETCH(QSize, target);
        QFETCH(bool, decoderReadsIt);
        QVERIFY(!reduced(data, target));
        if (!decoderReadsIt) return;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("capture.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        file.close();
        const std::optional<QImage> thumbnail = CaptureThumbnailRenderer::generateImageThumbnail(path, 16);
        QVERIFY(thumbnail);
        QCOMPARE(thumbnail->size(), QSize(16, 12));
    }

    // A chunk that claims 1.9 GB in a file of a few hundred bytes (found by
    // the fuzz target): libpng allocates a chunk's declared length before
    // reading it, so the claim alone must not cost memory, whichever decoder
    // reads the file.
    void chunkClaimingGigabytesCostsNothing() {
        QByteArray png = pngOf(ramps(QSize(64, 48), QImage::Format_RGB32));
        const QByteArray claim = QByteArray::fromHex("74455874") + "tEXt" + "Comment";
        png.insert(8 + 25, claim);  // after the signature and IHDR
        const qint64 peakBefore = ProcessMemory::peakResidentBytes();
        QVERIFY(!reduced(png, QSize(16, 12)));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("claim.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        file.close();
        CaptureThumbnailRenderer::generateImageThumbnail(path, 16);
        const qint64 growth = ProcessMemory::peakResidentBytes() - peakBefore;
        QVERIFY2(growth < 64 * 1024 * 1024, qPrintable(QString::number(growth)));
    }

    // An interlaced picture the reduced reader cannot stream, far larger
    // than any thumbnail needs decoded whole: refused (the record keeps its
    // placeholder), and its pixels never fill memory.
    void hugeInterlacedPictureGetsNoThumbnail() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.png"));
        QVERIFY(writeLargeInterlacedPng(path, QSize(12000, 9000)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!PngReducedReader::read(file, [](const QSize &) { return QSize(256, 192); }));
        // As the app allows, for tall Scroll Snips.
        const int limit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(2048);
        const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
        const qint64 peakBefore = ProcessMemory::peakResidentBytes();
        QVERIFY(!CaptureThumbnailRenderer::generateImageThumbnail(path, 256));
        const qint64 growth = ProcessMemory::peakResidentBytes() - peakBefore;
        qInfo("peak memory grew by %lld KiB for a %lld KiB file", growth / 1024, QFileInfo(path).size() / 1024);
        QVERIFY2(growth < 64 * 1024 * 1024, qPrintable(QString::number(growth)));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPngReducedReader)
#include "tst_png_reduced_reader.moc"
