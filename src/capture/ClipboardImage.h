#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class QMimeData;

// The image a clipboard holds, for "Paste Snip", tried in this order: PNG
// data, TIFF data, the first local image file among copied files, then any
// other image the clipboard can give. A format whose data is there but does
// not decode falls through to the next. Copied files are read only when
// they are regular files (never a FIFO or a device), within the size and
// allocation limits. Reads the data only; never changes it.
//
// The clipboard can be read on the main thread only, and decoding a
// screen-sized picture there held the windows up for more than half a
// second on a busy machine: offerOf() copies out what the clipboard holds
// (quick), decode() does the decoding and file reading on any thread.
namespace ClipboardImage {

// What the clipboard offers, copied out.
struct Offer {
    // Encoded pictures in the order they are tried (PNG, then TIFF).
    QList<QByteArray> encoded;
    // The first copied local file whose name says it is an image.
    QString file;
    // The clipboard's own picture, taken only when it offers nothing of the
    // above (ours, or another program's in a format of its own).
    QImage image;
};

// Main thread.
Offer offerOf(const QMimeData &data);
// Any thread.
std::optional<QImage> decode(const Offer &offer);
// Both, here.
std::optional<QImage> fromMimeData(const QMimeData &data);

}  // namespace ClipboardImage
