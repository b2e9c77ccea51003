// A capture file read straight down to a thumbnail's size, as the vault's
// workers read any PNG they find in a save folder. Besides never crashing:
// a picture that comes back has the size asked for.

#include "FuzzTarget.h"

#include "capture/vault/PngReducedReader.h"

#include <QBuffer>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QBuffer buffer;
    buffer.setData(Fuzz::bytes(data, size));
    buffer.open(QIODevice::ReadOnly);
    // A third of each side, at least one pixel: a reduction for any size.
    QSize asked;
    const std::optional<QImage> image = PngReducedReader::read(buffer, [&asked](const QSize &stored) {
        asked = QSize(std::max(1, stored.width() / 3), std::max(1, stored.height() / 3));
        return asked;
    });
    if (image) Fuzz::require(image->size() == asked, "a picture of another size than asked");
    return 0;
}
