#include "capture/vault/CapturePng.h"

#include "capture/vault/PngStripeEncoder.h"
#include "capture/vault/VaultFiles.h"
#include "support/Numeric.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <cmath>

#include <zlib.h>

namespace CapturePng {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qsizetype kSignatureSize = 8;

// Removes every pHYs chunk. Chunks are length(4) type(4) data crc(4); a
// whole chunk can be dropped without touching any other CRC.
QByteArray withoutPhys(const QByteArray &png) {
    if (png.size() < kSignatureSize || !png.startsWith(QByteArray(kSignature, kSignatureSize))) return png;
    QByteArray out;
    out.reserve(png.size());
    out.append(png.constData(), kSignatureSize);
    qsizetype pos = kSignatureSize;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        const qsizetype total = 12 + static_cast<qsizetype>(length);
        if (length > static_cast<quint32>(png.size()) || pos + total > png.size()) return png;  // malformed: leave it
        if (std::memcmp(png.constData() + pos + 4, "pHYs", 4) != 0) out.append(png.constData() + pos, total);
        pos += total;
    }
    return out;
}

void appendChunk(QByteArray &out, const char type[4], const char *data, quint32 length) {
    const quint32 big = qToBigEndian(length);
    out.append(reinterpret_cast<const char *>(&big), 4);
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, length);
    const quint32 crc = qToBigEndian(
        quint32(crc32_z(0, reinterpret_cast<const Bytef *>(out.constData()) + start, size_t(out.size() - start))));
    out.append(reinterpret_cast<const char *>(&crc), 4);
}

// The IHDR data encode() writes for a screen: 8-bit RGB, deflate, adaptive
// filtering, no interlacing.
bool isPlainRgbHeader(const char *data, quint32 length, QSize size) {
    if (length != 13) return false;
    const auto width = qFromBigEndian<quint32>(data);
    const auto height = qFromBigEndian<quint32>(data + 4);
    return width == quint32(size.width()) && height == quint32(size.height()) && data[8] == 8 && data[9] == 2 &&
           data[10] == 0 && data[11] == 0 && data[12] == 0;
}

// 72 DPI for each whole pixel per point (see dpiProperties).
std::optional<double> dpiFor(double pointWidth, int pixelWidth) {
    if (!(pointWidth > 0)) return std::nullopt;
    // A bitmap with fewer pixels than points carries no resolution (readers
    // then take 72 DPI); otherwise the scale is rounded to whole pixels.
    const double ratio = pixelWidth / pointWidth;
    if (!(ratio >= 1)) return std::nullopt;
    const double scale = std::round(ratio);
    return scale * 72.0;
}

}  // namespace

std::optional<QByteArray> adopt(const QByteArray &png, const QImage &image) {
    if (image.isNull() || image.hasAlphaChannel()) return std::nullopt;
    return adopt(png, image.size(), image.devicePixelRatio());
}

std::optional<QByteArray> adopt(const QByteArray &png, QSize pixels, qreal ratio) {
    if (pixels.isEmpty() || !(ratio > 0) || png.size() < kSignatureSize ||
        !png.startsWith(QByteArray(kSignature, kSignatureSize)))
        return std::nullopt;
    QByteArray out;
    out.reserve(png.size() + 21);
    out.append(png.constData(), kSignatureSize);
    qsizetype pos = kSignatureSize;
    bool header = false, data = false;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (length > quint32(png.size() - pos - 12)) return std::nullopt;
        const QByteArrayView type(png.constData() + pos + 4, 4);
        const char *content = png.constData() + pos + 8;
        const qsizetype total = 12 + qsizetype(length);
        if (!header) {
            // IHDR first, then the resolution encode() gives the picture.
            if (type != "IHDR" || !isPlainRgbHeader(content, length, pixels)) return std::nullopt;
            header = true;
            out.append(png.constData() + pos, total);
            if (const std::optional<double> dpi = dpiFor(pixels.width() / ratio, pixels.width())) {
                char phys[9];
                qToBigEndian(quint32(std::lround(*dpi / 0.0254)), phys);
                qToBigEndian(quint32(std::lround(*dpi / 0.0254)), phys + 4);
                phys[8] = 1;  // unit: metre
                appendChunk(out, "pHYs", phys, 9);
            }
        } else if (type == "IDAT") {
            data = true;
            out.append(png.constData() + pos, total);
        } else if (type == "IEND") {
            if (!data) return std::nullopt;
            out.append(png.constData() + pos, total);
            return out;
        } else if (type != "pHYs" && type != "tEXt" && type != "zTXt" && type != "iTXt" && type != "tIME") {
            // A palette, transparency, colour space or anything unknown:
            // not the form the vault keeps.
            return std::nullopt;
        }
        pos += total;
    }
    return std::nullopt;  // no IEND: cut short
}

std::optional<double> dpiProperties(const QImage &image, int pixelWidth) {
    return dpiFor(image.deviceIndependentSize().width(), pixelWidth);
}

std::optional<QByteArray> encode(const QImage &image, int zlibLevel) {
    std::optional<GatheredBytes> png = encodeGathered(image, zlibLevel);
    if (!png) return std::nullopt;
    return png->joined();
}

std::optional<GatheredBytes> encodeGathered(const QImage &image, int zlibLevel) {
    if (image.isNull()) return std::nullopt;
    const std::optional<double> dpi = dpiProperties(image, image.width());
    std::optional<int> perMetre;
    if (dpi) perMetre = static_cast<int>(std::lround(*dpi / 0.0254));
    const int level = std::clamp(zlibLevel, 0, 9);
    // Screen pixels go through the striped encoder (several times faster than
    // Qt's writer for a full screen); grey, indexed, 16-bit or tagged images
    // keep Qt's writer, which stores them in their own PNG colour types.
    if (PngStripeEncoder::supports(image)) {
        PngStripeEncoder::Options options;
        options.zlibLevel = level;
        options.filter = std::nullopt;  // the filter that suits each stripe
        if (perMetre) options.pixelsPerMetre = static_cast<quint32>(*perMetre);
        return PngStripeEncoder::encodeGathered(image, options);
    }
    QImage tagged = image;  // shares the pixels; only the metadata detaches
    if (perMetre) {
        tagged.setDotsPerMeterX(*perMetre);
        tagged.setDotsPerMeterY(*perMetre);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG writer maps quality q to zlib level (100 - q) * 9 / 91.
    writer.setQuality(100 - static_cast<int>(std::ceil(level * 91.0 / 9.0)));
    if (!writer.write(tagged)) return std::nullopt;
    buffer.close();
    // Qt always writes a pHYs chunk (96 DPI by default); a capture without a
    // sensible scale carries none, as readers then assume 72.
    if (!dpi) return GatheredBytes(withoutPhys(bytes));
    return GatheredBytes(bytes);
}

std::optional<double> storedDpi(const QByteArray &png) {
    qsizetype pos = kSignatureSize;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        if (length > static_cast<quint32>(png.size())) return std::nullopt;
        if (std::memcmp(png.constData() + pos + 4, "pHYs", 4) == 0 && length == 9 && pos + 17 <= png.size()) {
            const quint32 x = qFromBigEndian<quint32>(png.constData() + pos + 8);
            const bool perMetre = png.at(pos + 16) == 1;
            if (!perMetre) return std::nullopt;
            return x * 0.0254;
        }
        if (std::memcmp(png.constData() + pos + 4, "IDAT", 4) == 0) return std::nullopt;
        pos += 12 + static_cast<qsizetype>(length);
    }
    return std::nullopt;
}

std::optional<QSize> imagePixelSize(const QString &path) {
    // Regular files only: a FIFO named "x.png" in a scanned folder would
    // block the reader for good.
    QFile file;
    if (!VaultFiles::openRegularFile(path, file)) return std::nullopt;
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return size;
}

}  // namespace CapturePng
