#pragma once

#include "scroll/ScrollOutcome.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Reads Scroll Snip frames from files or bytes that come from outside (the
// quibra-stitch tool, fuzzing): only regular files, never more than a size
// cap, and never a decode whose pixels would pass the caller's memory budget.
// The size and pixel layout are read from the header first, so a small file
// that claims a huge or 16-bit image is refused before anything is allocated.
// Frames come back in the analysis layout (RGB32, or ARGB32 premultiplied when
// they carry alpha), so the stitcher never converts them again.
//
// Pure functions of their arguments; safe on any thread.
namespace FrameFileLoader {

// Encoded frames larger than this are refused: a PNG of 4K frames is a few MB.
inline constexpr qint64 kDefaultMaxFileBytes = qint64(256) << 20;

struct Header {
    QSize size;
    QImage::Format decodedFormat = QImage::Format_Invalid;  // what the decoder produces
    // Bytes the decoded frame holds once in the analysis layout.
    qint64 frameBytes = 0;
    // Bytes held at once while decoding: the decoder's own image plus, when
    // its layout differs, the converted copy.
    qint64 peakBytes = 0;
};

// The file's bytes, when it is a regular file (after following symlinks) of
// at most `maxBytes`. Opens without blocking, so a FIFO or a device is
// refused instead of hanging the reader.
ScrollOutcome<QByteArray> readRegularFile(const QString &path, qint64 maxBytes = kDefaultMaxFileBytes);

// Size and layout from the image header alone; fails for data that is no
// image the reader knows or declares an empty or absurd size.
ScrollOutcome<Header> probe(const QByteArray &bytes);

// Decodes a frame whose decode peak fits `maxPeakBytes`, in the analysis
// layout.
ScrollOutcome<QImage> decode(const QByteArray &bytes, qint64 maxPeakBytes);

// readRegularFile() then decode().
ScrollOutcome<QImage> load(const QString &path, qint64 maxPeakBytes, qint64 maxFileBytes = kDefaultMaxFileBytes);

}  // namespace FrameFileLoader
