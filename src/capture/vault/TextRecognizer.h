#pragma once

#include "capture/vault/RecognizedLine.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class VideoFrameSource;
struct OcrLine;

// Reads the text in a capture and derives from its layout a title and a
// description. The recognition functions block for the whole recognition and
// run off the main thread (each worker thread keeps its own engine); the rest
// are pure functions of the lines. No state, safe on any thread.
namespace TextRecognizer {

// The lines of `image` in the engine's reading order; empty on failure (logged
// as "recognition failed — domain:code"). On images taller than 4000 pixels,
// lines under 12 pixels are left out: long Scroll Snips spend their time on
// real text, not on fine print. A caller done with `image` hands it over
// (std::move) so that its pixels go before the engine's buffers grow.
std::vector<RecognizedLine> recognize(QImage image);
// Ends the calling thread's engine (see recognize()); the next call starts
// another.
void releaseEngine();
// The lines of one frame of the recording at `path` (see VideoTextFrames), read by
// `recognizeImage`; empty, logged as "could not extract a video frame", when
// there is no frame.
std::vector<RecognizedLine> recognizeFirstClearFrame(
    const QString &path, VideoFrameSource &frames,
    const std::function<std::vector<RecognizedLine>(QImage)> &recognizeImage = recognize);

// Engine lines (pixel boxes, origin top left) in the normalized frame of an
// image of `imageSize` pixels.
std::vector<RecognizedLine> normalized(const std::vector<OcrLine> &lines, QSize imageSize);

// Every line's text in reading order (top to bottom, left to right on one
// row), one per line.
QString fullText(const std::vector<RecognizedLine> &lines);
// A title of at most 48 characters, or nullopt.
std::optional<QString> suggestedTitle(const std::vector<RecognizedLine> &lines);
// A description of at most 300 characters from the body text below the title
// block; nullopt whenever `title` is.
std::optional<QString> suggestedDescription(const std::vector<RecognizedLine> &lines,
                                            const std::optional<QString> &title);

}  // namespace TextRecognizer
