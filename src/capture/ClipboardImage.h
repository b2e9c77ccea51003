#pragma once

#include <QImage>

#include <optional>

class QMimeData;

// The image a clipboard holds, for "Paste Snip", tried in this order: PNG
// data, TIFF data, the first local image file among copied files, then any
// other image the clipboard can give. A format whose data is there but does
// not decode falls through to the next. Copied files are read only when
// they are regular files (never a FIFO or a device), within the size and
// allocation limits. Reads the data only; never changes it.
namespace ClipboardImage {

std::optional<QImage> fromMimeData(const QMimeData &data);

}  // namespace ClipboardImage
