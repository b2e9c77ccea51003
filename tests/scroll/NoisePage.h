#pragma once

#include <QImage>

#include <random>

// A tall strip of noise from a fixed seed: texture that never repeats, so a
// frame cut from it at any offset matches only that offset.
inline QImage noisePage(int w, int h, unsigned seed) {
    QImage img(w, h, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb(rng() % 256, rng() % 256, rng() % 256);
    }
    return img;
}
