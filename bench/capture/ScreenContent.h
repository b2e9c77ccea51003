/*
 * Builds test images in memory: photo() blends four layers of valueNoise() and adds per-pixel
 * grain, and desktop() paints a panel and two window() frames over that photo. One seeded
 * generator feeds the layers first and the grain after them, so a given size and seed repeat the
 * same photo, and reordering the draws changes it.
 */
#pragma once

#include "ocr/SyntheticScreen.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

// Screens as a snip sees them, for measuring PNG encoders: a photo used as
// wallpaper (smooth shapes at several scales plus the grain a camera leaves,
// which is what makes photos costly to compress), and a desktop with that
// wallpaper behind a panel and a few windows of text.
namespace ScreenContent {

// Smooth random field in 0..1: bilinear interpolation of a coarse grid.
inline std::vector<float> valueNoise(QSize size, int cell, QRandomGenerator &rng) {
    // The extra two cover the partial last cell and its far corner: at width 1930 and cell 480, gw
    // is 6, and x = 1929 reads columns 4 and 5.
    const int gw = size.width() / cell + 2, gh = size.height() / cell + 2;
    std::vector<float> grid(size_t(gw * gh));
    for (float &v : grid) v = float(rng.generateDouble());
    std::vector<float> out(size_t(size.width() * size.height()));
    for (int y = 0; y < size.height(); ++y) {
        const float fy = float(y) / cell;
        const int y0 = int(fy);
        const float ty = fy - y0;
        for (int x = 0; x < size.width(); ++x) {
            const float fx = float(x) / cell;
            const int x0 = int(fx);
            const float tx = fx - x0;
            const float a = grid[size_t(y0 * gw + x0)], b = grid[size_t(y0 * gw + x0 + 1)];
            const float c = grid[size_t((y0 + 1) * gw + x0)], d = grid[size_t((y0 + 1) * gw + x0 + 1)];
            out[size_t(y * size.width() + x)] = (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
        }
    }
    return out;
}

inline QImage photo(QSize size, quint32 seed = 7) {
    QRandomGenerator rng(seed);
    // Integer division, so cells grow in whole steps: 3840 wide gives 2 and a coarsest cell of
    // 960, while anything narrower keeps 1.
    const int unit = std::max(1, size.width() / 1920);
    std::vector<std::vector<float>> octaves;
    for (int cell : {480, 160, 40, 10}) octaves.push_back(valueNoise(size, cell * unit, rng));
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const size_t i = size_t(y * size.width() + x);
            // The weights add up to 1, which keeps v in 0..1 like the layers.
            const float v = 0.5f * octaves[0][i] + 0.25f * octaves[1][i] + 0.15f * octaves[2][i] + 0.1f * octaves[3][i];
            const float sky = float(y) / size.height();
            const int grain = int(rng.bounded(9)) - 4;
            const auto channel = [&](float base) { return std::clamp(int(base * 255) + grain, 0, 255); };
            // Noise moves red most at the top and blue most at the bottom. With v = 0.5 and no
            // grain, red falls from 140 to 63 down the image while blue rises from 140 to 191.
            line[x] =
                qRgb(channel(0.25f + 0.6f * v * (1 - sky)), channel(0.35f + 0.5f * v), channel(0.55f + 0.4f * v * sky));
        }
    }
    return image;
}

inline void window(QPainter &p, QRect frame, const QImage &content, int scale) {
    p.fillRect(frame.translated(6 * scale, 8 * scale), QColor(0, 0, 0, 60));  // shadow
    const int bar = 30 * scale;
    QLinearGradient title(frame.topLeft(), frame.topLeft() + QPoint(0, bar));
    title.setColorAt(0, QColor(236, 236, 236));
    title.setColorAt(1, QColor(214, 214, 214));
    p.fillRect(QRect(frame.topLeft(), QSize(frame.width(), bar)), title);
    // Source and target have the same size, so the content is copied unscaled and whatever lies
    // below the frame's remaining height is cut off.
    p.drawImage(QRect(frame.left(), frame.top() + bar, frame.width(), frame.height() - bar), content,
                QRect(0, 0, frame.width(), frame.height() - bar));
}

inline QImage desktop(QSize size, int scale) {
    QImage image = photo(size);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), 28 * scale), QColor(40, 40, 46));
    const QSize doc(size.width() * 3 / 5, size.height() * 3 / 4);
    window(p, QRect(QPoint(size.width() / 12, size.height() / 9), doc), SyntheticScreen::screen(doc, scale, 3), scale);
    const QSize side(size.width() / 3, size.height() / 2);
    // Painted second because it overlaps the first window: at 1920x1080 that one spans x 160 to
    // 1311, and this one starts at 1152.
    window(p, QRect(QPoint(size.width() * 3 / 5, size.height() * 2 / 5), side),
           SyntheticScreen::scrollSnip(side, scale, 4), scale);
    return image;
}

}  // namespace ScreenContent
