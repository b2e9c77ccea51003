#pragma once

#include "support/RegularFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

#include <optional>

// Reads image files that come from outside the process (a file the user
// copied, a capture file that may have been swapped): only regular files of
// a sane size are ever opened, without blocking, and decoding stays within
// QImageReader's allocation limit. A FIFO in their place would block the
// main thread for good, a device could be read forever.
namespace ImageFileReader {

// Files above this size are refused (the tallest Scroll Snip PNGs stay far
// below it).
inline constexpr qint64 kMaxBytes = 512LL * 1024 * 1024;

struct Bytes {
    RegularFile::Status status = RegularFile::Status::missing;
    QByteArray data;
    explicit operator bool() const { return status == RegularFile::Status::ok; }
};

// The whole file when it is a regular file of at most `maxBytes` (see
// RegularFile::open: a FIFO swapped in after a look is still caught).
Bytes read(const QString &path, qint64 maxBytes = kMaxBytes);

// The decoded image of `data` (any format Qt reads, orientation applied);
// null when it does not decode or would exceed the allocation limit.
QImage decode(const QByteArray &data);

// read() then decode(); null on any failure.
QImage load(const QString &path, qint64 maxBytes = kMaxBytes);

// The most pixels a picture decoded whole for a thumbnail or for text
// recognition may have. The app's own PNGs are read row by row into their
// thumbnails; a picture that cannot be (an interlaced PNG, say) is decoded
// whole, and one of 20000x15000 would take gigabytes and half a minute for a
// picture of a few hundred pixels.
inline constexpr qint64 kMaxWholeDecodePixels = 100'000'000;

// True when `stored` (a reader's size()) is valid and within
// kMaxWholeDecodePixels.
bool fitsWholeDecode(const QSize &stored);

// True when `data` starts with the PNG signature.
bool isPng(const QByteArray &data);

// False for a PNG with a chunk no decoder should be let near: libpng
// allocates a chunk's declared length before reading it, and Debian's build
// sets no bound, so a few bytes that claim a 1.9 GB text chunk cost 1.9 GB.
// Refused: an ancillary chunk over kMaxChunkBytes, or one whose declared
// length runs past the end of the file. Reads chunk headers only, from the
// device's start, and leaves the device at its start. True for what isn't a
// PNG (other decoders judge those).
inline constexpr qint64 kMaxChunkBytes = 8LL * 1024 * 1024;
bool pngChunksPlausible(QIODevice &device);

}  // namespace ImageFileReader
