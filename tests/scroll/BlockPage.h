#pragma once

#include <QImage>

#include <cstdint>

// A page of 16-pixel blocks of colour with a little noise in every pixel,
// painted on demand at any scroll offset: texture everywhere (no blank
// stretch stops the motion analysis) and one true seam between any two
// overlapping frames, at no memory cost for the page itself.
inline uint32_t blockPageHash(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    h ^= h >> 13;
    return h;
}

inline QImage blockPageFrame(int width, int height, int offset) {
    QImage frame(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        const uint32_t py = uint32_t(y + offset);
        for (int x = 0; x < width; ++x) {
            const uint32_t block = blockPageHash(uint32_t(x) >> 4, py >> 4);
            const uint32_t fine = blockPageHash(uint32_t(x), py) & 0x0f;
            line[x] =
                qRgb(int((block & 0xef) + fine), int(((block >> 8) & 0xef) + fine), int(((block >> 16) & 0xef) + fine));
        }
    }
    return frame;
}
