#pragma once

#include "platform/ocr/OcrEngine.h"

#include <QImage>

#include <vector>

// The recognizer behind OcrEngine, built as a plugin library of its own so
// that Tesseract, Leptonica and their image libraries are loaded only by a
// process that recognizes text, when it first does. OcrEngine splits tall
// images into strips and keeps the lines each strip owns; a recognizer reads
// the lines of one strip.
class OcrRecognizer {
public:
    enum class Outcome { done, failed, cancelled };

    virtual ~OcrRecognizer() = default;
    // Takes a copy of rows [top, top + height) of `image` (8-bit grey or
    // 24-bit RGB) to read next; `image` may go as soon as this returns.
    // `ppi` is the image's resolution.
    virtual void setStrip(const QImage &image, int top, int height, int ppi) = 0;
    // The text lines of the strip last set, boxes relative to its top.
    // Ends early with `cancelled` once `cancel` returns true.
    virtual Outcome recognizeStrip(std::vector<OcrLine> &lines) = 0;
};

// The plugin's one entry point: a recognizer for `language` with the data in
// `dataPath` (nullptr: TESSDATA_PREFIX or the system's), nullptr when it
// cannot start. `cancel` is polled between words; `singleThreaded` keeps the
// engine's OpenMP loops on the calling thread.
using OcrRecognizerFactory = OcrRecognizer *(*)(const char *dataPath, const char *language, bool singleThreaded,
                                                bool (*cancel)(void *, int));
inline constexpr const char *kOcrRecognizerFactorySymbol = "quibra_create_ocr_recognizer";
