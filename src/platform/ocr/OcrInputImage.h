#pragma once

#include "platform/ocr/OcrEngine.h"

#include <QImage>

// The image as the engine is given it: over white (transparent pixels count
// as white), in 24-bit colour (which Tesseract thresholds channel by
// channel), in 8-bit grey, or in grey already thresholded to black and white.
//
// A dark page (light text on a dark background: a dark theme) is inverted
// first. Tesseract reads dark text on light; given a line of light text it
// reads it once as it is, unsure, and once more inverted, so a dark page
// took it twice as long as the same page in a light theme. Light text on
// dark bands of a light page (a title bar, a button) is still left to that
// second reading.
namespace OcrInputImage {

// True when most of the 8-bit grey `grey` is darker than mid grey.
bool isDark(const QImage &grey);

// The engine's input made from `image`; the source's pixels are let go
// before the result is returned (moved in, they are the last reference).
QImage prepare(QImage image, OcrEngine::InputForm form);

// `image` (8-bit grey or 24-bit RGB, as prepare() gives it) at `size`, no
// larger than it: halved by averaging 2 x 2 blocks while the size is at most
// half, then interpolated bilinearly. In the image's own format and with no
// larger buffer than the two images (Qt's smooth scaling works on 32-bit
// copies: four times the pixels of a grey 4K page).
QImage scaledDown(QImage image, QSize size);

}  // namespace OcrInputImage
