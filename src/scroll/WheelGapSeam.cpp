/*
 * Joins two frames by a travel given beforehand, checking it rather than searching for one.
 * place() compares the rows both frames would share and yields a crop row for the newer one, or a
 * count of rows neither shows. unseenRows() paints a filler of a given height.
 */
#include "scroll/WheelGapSeam.h"

#include <algorithm>
#include <cstring>

namespace WheelGapSeam {

std::optional<Placed> place(const QImage &older, const QImage &newer, int travel, int header, int footer) {
    const int h = newer.height();
    const int content = h - header - footer;
    if (older.size() != newer.size() || older.format() != newer.format() || newer.depth() != 32 || content <= 0 ||
        travel <= 0)
        return std::nullopt;
    Placed out;
    out.seam.decision = SeamDecision::measuredGeometry;
    // With 800 content rows, a travel of 850 leaves 50 unseen; at exactly 800 the frames abut and
    // share no row.
    if (travel >= content) {
        out.seam.cropTop = header;
        out.unseen = travel - content;
        out.unconfirmed = true;
        return out;
    }
    // Height 1000, header 100, footer 50 and travel 300 give 650: rows 100 to 649 must equal
    // older's 400 to 949, just above its footer.
    const int cropY = h - footer - travel;
    const qsizetype bytes = qsizetype(newer.width()) * 4;
    int contentRows = 0;
    for (int y = header; y < cropY; ++y) {
        if (std::memcmp(newer.constScanLine(y), older.constScanLine(y + travel), size_t(bytes)) != 0)
            return std::nullopt;
        const auto *line = reinterpret_cast<const QRgb *>(newer.constScanLine(y));
        if (std::any_of(line + 1, line + newer.width(), [&](QRgb p) { return p != line[0]; })) ++contentRows;
    }
    out.seam.cropTop = cropY;
    out.seam.overlap = cropY - header;
    // A few plain rows alike confirm nothing.
    out.unconfirmed = contentRows < kConfirmingRows;
    return out;
}

QImage unseenRows(const QImage &older, int olderRow, const QImage &newer, int newerRow, int rows) {
    const auto plain = [](const QImage &image, int y) -> std::optional<QRgb> {
        if (y < 0 || y >= image.height() || image.depth() != 32) return std::nullopt;
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 1; x < image.width(); ++x)
            if (line[x] != line[0]) return std::nullopt;
        return line[0];
    };
    QImage fill(newer.width(), rows, newer.format());
    if (fill.isNull()) return fill;
    const auto colour = plain(older, olderRow);
    // The older frame's row wins when both are plain; a row outside its image counts as not plain.
    const auto other = colour ? colour : plain(newer, newerRow);
    fill.fill(other ? *other : qRgb(160, 160, 160));
    return fill;
}

}  // namespace WheelGapSeam
