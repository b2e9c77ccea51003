#include "platform/ocr/OcrInputImage.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <vector>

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

int channelsOf(const QImage &image) {
    return image.format() == QImage::Format_RGB888 ? 3 : 1;
}

// Each 2 x 2 block averaged into one pixel (an odd last row or column is
// dropped).
QImage halved(const QImage &image) {
    const int channels = channelsOf(image);
    QImage out(image.width() / 2, image.height() / 2, image.format());
    for (int y = 0; y < out.height(); ++y) {
        const uchar *top = image.constScanLine(2 * y);
        const uchar *bottom = image.constScanLine(2 * y + 1);
        uchar *row = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            for (int c = 0; c < channels; ++c) {
                const int i = 2 * x * channels + c;
                row[x * channels + c] = uchar((top[i] + top[i + channels] + bottom[i] + bottom[i + channels] + 2) / 4);
            }
        }
    }
    return out;
}

// Where each output column or row samples the source: the two neighbours
// and the second's weight out of 256.
struct Taps {
    std::vector<int> first, second, weight;
};

Taps tapsFor(int from, int to) {
    Taps taps;
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, double(from - 1));
        const int low = int(at);
        taps.first.push_back(low);
        taps.second.push_back(std::min(low + 1, from - 1));
        taps.weight.push_back(int((at - low) * 256 + 0.5));
    }
    return taps;
}

}  // namespace

QImage OcrInputImage::scaledDown(QImage image, QSize size) {
    if (image.isNull() || size.isEmpty()) return {};
    size = size.boundedTo(image.size());
    while (size.width() * 2 <= image.width() && size.height() * 2 <= image.height()) image = halved(image);
    if (image.size() == size) return image;
    const int channels = channelsOf(image);
    const Taps across = tapsFor(image.width(), size.width());
    const Taps down = tapsFor(image.height(), size.height());
    QImage out(size, image.format());
    for (int y = 0; y < size.height(); ++y) {
        const uchar *upper = image.constScanLine(down.first[size_t(y)]);
        const uchar *lower = image.constScanLine(down.second[size_t(y)]);
        const int wy = down.weight[size_t(y)];
        uchar *row = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int a = across.first[size_t(x)] * channels, b = across.second[size_t(x)] * channels;
            const int wx = across.weight[size_t(x)];
            for (int c = 0; c < channels; ++c) {
                const int top = upper[a + c] * (256 - wx) + upper[b + c] * wx;
                const int bottom = lower[a + c] * (256 - wx) + lower[b + c] * wx;
                row[x * channels + c] = uchar((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
            }
        }
    }
    return out;
}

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
