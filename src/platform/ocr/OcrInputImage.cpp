#include "platform/ocr/OcrInputImage.h"

#include <QPainter>

#include <array>

namespace {

// The image over white (transparent pixels count as white).
QImage opaqueOverWhite(QImage image) {
    if (!image.hasAlphaChannel()) return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

// Otsu's threshold of an 8-bit grey image: the level that best splits its
// histogram into two classes.
int otsuThreshold(const QImage &grey) {
    std::array<quint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) ++histogram[row[x]];
    }
    const double total = double(grey.width()) * grey.height();
    double sumAll = 0;
    for (int i = 0; i < 256; ++i) sumAll += double(i) * double(histogram[i]);
    double sumBelow = 0, countBelow = 0, best = -1;
    int threshold = 128;
    for (int i = 0; i < 256; ++i) {
        countBelow += double(histogram[i]);
        if (countBelow == 0) continue;
        const double countAbove = total - countBelow;
        if (countAbove == 0) break;
        sumBelow += double(i) * double(histogram[i]);
        const double meanBelow = sumBelow / countBelow, meanAbove = (sumAll - sumBelow) / countAbove;
        const double between = countBelow * countAbove * (meanBelow - meanAbove) * (meanBelow - meanAbove);
        if (between > best) {
            best = between;
            threshold = i;
        }
    }
    return threshold;
}

}  // namespace

bool OcrInputImage::isDark(const QImage &grey) {
    // Every fourth pixel of every fourth row is plenty for the median.
    std::array<quint64, 256> histogram{};
    quint64 count = 0;
    for (int y = 0; y < grey.height(); y += 4) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); x += 4, ++count) ++histogram[row[x]];
    }
    quint64 below = 0;
    for (int level = 0; level < 128; ++level) below += histogram[size_t(level)];
    return 2 * below > count;
}

QImage OcrInputImage::prepare(QImage image, OcrEngine::InputForm form) {
    image = opaqueOverWhite(std::move(image));
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const bool dark = isDark(grey);
    if (form == OcrEngine::InputForm::colour) {
        grey = QImage();
        QImage colour = std::move(image).convertToFormat(QImage::Format_RGB888);
        if (dark) colour.invertPixels();
        return colour;
    }
    image = QImage();
    if (dark) grey.invertPixels();
    if (form == OcrEngine::InputForm::grey) return grey;
    const int threshold = otsuThreshold(grey);
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x) row[x] = row[x] > threshold ? 255 : 0;
    }
    return grey;
}
