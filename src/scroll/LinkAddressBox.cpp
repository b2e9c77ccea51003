#include "scroll/LinkAddressBox.h"

#include "scroll/PointerHover.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Pixels further apart than this in any colour channel tell an edge.
constexpr int kEdgeLevels = 8;
// Rows or columns into a box where its edge is looked for.
constexpr int kEdgeDepth = 4;

bool apart(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) > kEdgeLevels || std::abs(qGreen(a) - qGreen(b)) > kEdgeLevels ||
           std::abs(qBlue(a) - qBlue(b)) > kEdgeLevels;
}

QRgb pixel(const QImage &image, int x, int y) {
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

// Sizes at a device scale of what a browser draws over a page under the
// pointer: the link address's band, how far above the frame's last row it
// may end, and the reach of what the pointer lights up.
struct HoverSizes {
    int band = 1, edge = 0, reach = 1;
};

HoverSizes hoverSizes(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    return {std::max(1, int(std::lround(PointerHover::kEdgeBandPoints * scale))),
            int(std::lround(PointerHover::kEdgePoints * scale)),
            std::max(1, int(std::lround(PointerHover::kReachPoints * scale)))};
}

// Where `newer` differs from `older` `travel` rows up (its row y against
// row y + travel of `older`), over the rows both show: the differing rows
// from `zone` down in `box`, those above in `spot`. `spread` when the
// rows above differ over more than `tallest` rows (the scan stops there:
// a page that moved differs nearly everywhere).
struct RowDifference {
    QRect box, spot;
    bool spread = false;
};

RowDifference rowDifference(const QImage &older, const QImage &newer, int travel, int zone, int tallest) {
    RowDifference out;
    const int w = newer.width(), rows = newer.height() - travel;
    for (int y = 0; y < rows; ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(older.constScanLine(y + travel));
        const auto *b = reinterpret_cast<const QRgb *>(newer.constScanLine(y));
        // Most rows of frames at rest are the same byte for byte.
        if (std::memcmp(a, b, size_t(w) * sizeof(QRgb)) == 0) continue;
        int x0 = 0;
        while (x0 < w && ((a[x0] ^ b[x0]) & 0x00ffffffu) == 0) ++x0;
        if (x0 == w) continue;
        int x1 = w - 1;
        while (((a[x1] ^ b[x1]) & 0x00ffffffu) == 0) --x1;
        QRect &into = y >= zone ? out.box : out.spot;
        into |= QRect(QPoint(x0, y), QPoint(x1, y));
        if (out.spot.height() > tallest) {
            out.spread = true;
            return out;
        }
    }
    return out;
}

// A box at the bottom of `rows` rows `w` wide, at a side, at most two
// thirds of the width.
bool cornerShaped(const QRect &box, int w, int rows, int edge) {
    const int side = std::max(2, w / 64);
    const bool atBottom = box.bottom() >= rows - 1 - std::max(2, edge);
    const bool atSide = box.left() <= side || box.right() >= w - 1 - side;
    return atBottom && atSide && box.width() <= w * 2 / 3;
}

// What the pointer lights up: a spot within reach of one of `pointers`,
// no taller than the reach.
bool nearPointer(const QRect &spot, const std::vector<QPoint> &pointers, int reach, int w) {
    const bool near = std::any_of(pointers.begin(), pointers.end(), [&](const QPoint &at) {
        const int dx = std::max({0, spot.left() - at.x(), at.x() - spot.right()});
        const int dy = std::max({0, spot.top() - at.y(), at.y() - spot.bottom()});
        return dx <= reach && dy <= reach;
    });
    return near && spot.height() <= reach && spot.width() <= std::max(4 * reach, w / 2);
}

}  // namespace

std::optional<QRect> LinkAddressBox::bottomCornerBox(const QImage &older, const QImage &newer, int travel, double scale,
                                                     const std::vector<QPoint> &pointers) {
    if (older.size() != newer.size() || older.depth() != 32 || newer.depth() != 32) return std::nullopt;
    const int w = newer.width(), h = newer.height();
    const int rows = h - travel;  // rows of `newer` that `older` shows too
    if (travel < 0 || rows < h / 2 || w < 16) return std::nullopt;
    const HoverSizes sizes = hoverSizes(scale);
    // Rows from here down are the bottom corner's; above, only a spot near
    // the pointer may differ (the link under it lit, or no longer).
    const int zone = std::max(0, rows - sizes.band - sizes.edge);
    const RowDifference d = rowDifference(older, newer, travel, zone, sizes.reach);
    if (d.spread || d.box.isEmpty() || !cornerShaped(d.box, w, rows, sizes.edge)) return std::nullopt;
    if (!d.spot.isEmpty() && !nearPointer(d.spot, pointers, sizes.reach, w)) return std::nullopt;
    return d.box;
}

bool LinkAddressBox::samePlace(const QImage &older, const QImage &newer, double scale,
                               const std::vector<QPoint> &pointers) {
    if (older.size() != newer.size() || older.depth() != 32 || newer.depth() != 32 || newer.width() < 16) return false;
    const int w = newer.width(), h = newer.height();
    const HoverSizes sizes = hoverSizes(scale);
    const RowDifference d = rowDifference(older, newer, 0, std::max(0, h - sizes.band - sizes.edge), sizes.reach);
    if (d.spread) return false;
    if (!d.box.isEmpty() && !cornerShaped(d.box, w, h, sizes.edge)) return false;
    return d.spot.isEmpty() || nearPointer(d.spot, pointers, sizes.reach, w);
}

std::optional<QRect> LinkAddressBox::addressBoxIn(const QImage &frame, int rows, double scale) {
    if (frame.depth() != 32 || rows < 2 || frame.width() < 16) return std::nullopt;
    const int w = frame.width(), h = frame.height();
    const HoverSizes sizes = hoverSizes(scale);
    const int narrowest = std::max(8, int(std::lround(kAddressPoints * (scale > 0 ? scale : 1.0))));
    // The box's top lies in the given rows, its bottom on the frame's last
    // row; its inner side is a column where most of its rows stand apart
    // from the column outside.
    for (int top = std::max(1, h - std::min(rows, sizes.band)); top < h - 1; ++top) {
        const int height = h - top;
        for (int fromLeft = 0; fromLeft < 2; ++fromLeft)
            for (int width = narrowest; width <= w * 2 / 3; ++width) {
                const int inner = fromLeft ? width - 1 : w - width;
                const int outside = fromLeft ? inner + 1 : inner - 1;
                if (outside < 0 || outside >= w) continue;
                const int inward = fromLeft ? -1 : 1;
                int apartRows = 0;
                for (int y = top; y < h; ++y)
                    for (int k = 0; k < kEdgeDepth && inner + k * inward >= 0 && inner + k * inward < w; ++k)
                        if (apart(pixel(frame, inner + k * inward, y), pixel(frame, outside, y))) {
                            ++apartRows;
                            break;
                        }
                if (apartRows * 4 < height * 3) continue;
                const QRect box(fromLeft ? 0 : inner, top, width, height);
                if (drawnOver(frame, box)) return box;
            }
    }
    return std::nullopt;
}

bool LinkAddressBox::drawnOver(const QImage &image, const QRect &box) {
    if (image.depth() != 32 || box.isEmpty() || !image.rect().contains(box) || box.top() < 1) return false;
    // The box's edge may be soft (a faint shadow row, a rounded corner):
    // a pixel within its first few rows or columns that stands apart from
    // the page just outside counts for the edge there.
    const int rows = std::min(kEdgeDepth, box.height()), columns = std::min(kEdgeDepth, box.width());
    int edges = 0, looked = 0;
    for (int x = box.left(); x <= box.right(); ++x, ++looked) {
        const QRgb outside = pixel(image, x, box.top() - 1);
        for (int k = 0; k < rows; ++k)
            if (apart(pixel(image, x, box.top() + k), outside)) {
                ++edges;
                break;
            }
    }
    // The side away from the frame's edge; a box as wide as the frame has
    // only its top.
    const bool fromLeft = box.left() <= image.width() - 1 - box.right();
    const int outsideX = fromLeft ? box.right() + 1 : box.left() - 1;
    const int inward = fromLeft ? -1 : 1;
    if (outsideX >= 0 && outsideX < image.width())
        for (int y = box.top(); y <= box.bottom(); ++y, ++looked) {
            const QRgb outside = pixel(image, outsideX, y);
            for (int k = 1; k <= columns; ++k)
                if (apart(pixel(image, outsideX + k * inward, y), outside)) {
                    ++edges;
                    break;
                }
        }
    // Nearly all along: where the page is seen, its rows carry on across
    // the box's edge but for the odd letter.
    return edges * 4 >= looked * 3;
}

// No frame shows the page where Done's frame shows the address (the first
// frame at rest showed it too): told when the pointer rests on what Done's
// frame alone shows lit, and a box drawn over the page lies at a bottom
// corner of the rows only Done's frame shows. A page's own box there is
// not taken for one unless the pointer lights something up at Done.
bool LinkAddressBox::addressOverOwnRows(const QImage &last, const QImage &frame, int travel, double scale,
                                        std::optional<QPoint> pointer) {
    if (!pointer || travel <= 0 || frame.size() != last.size() || frame.height() - travel < frame.height() / 2 ||
        frame.depth() != 32 || last.depth() != 32)
        return false;
    const HoverSizes sizes = hoverSizes(scale);
    const int rows = frame.height() - travel;
    const RowDifference d = rowDifference(last, frame, travel, rows, sizes.reach);
    if (d.spread || d.spot.isEmpty() || !nearPointer(d.spot, {*pointer}, sizes.reach, frame.width())) return false;
    // On it, not only near: what lights up lies under the pointer.
    const int dx = std::max({0, d.spot.left() - pointer->x(), pointer->x() - d.spot.right()});
    const int dy = std::max({0, d.spot.top() - pointer->y(), pointer->y() - d.spot.bottom()});
    if (dx > sizes.edge || dy * 2 > sizes.band) return false;
    return addressBoxIn(frame, travel, scale).has_value();
}
