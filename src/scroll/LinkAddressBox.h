#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

// The box a browser draws over a page at a bottom corner of its window with
// the address of the link under the pointer: where it lies in a frame, and
// whether two frames differ only by it (and the link it lights). Pure image
// logic, on device pixels; `scale` is device pixels per point.
class LinkAddressBox {
public:
    // Where `newer`, `travel` rows on from `older` (its row y shows what
    // row y + travel of `older` showed), differs from it at the bottom of
    // the rows both show, in `newer`'s pixels, when that is a box at a
    // bottom corner the size of a browser's link address (PointerHover's
    // edge band high, at most two thirds of the frame wide) and nothing
    // else differs but a spot near one of `pointers` (the link under the
    // pointer lit in one of them); none otherwise. `scale`: device pixels
    // per point.
    static std::optional<QRect> bottomCornerBox(const QImage &older, const QImage &newer, int travel,
                                                double scale = 1.0, const std::vector<QPoint> &pointers = {});
    // `box` of `image` shows something drawn over the page: its top row and
    // its side away from the frame's edge differ from the rows and columns
    // just outside it nearly all along, where a page seen through would
    // carry on across them.
    static bool drawnOver(const QImage &image, const QRect &box);
    // `newer` shows the same page rows as `older` in place, or differs from
    // it only in a box at a bottom corner (see bottomCornerBox) and a spot
    // near one of `pointers`: what a browser draws over a page at rest.
    static bool samePlace(const QImage &older, const QImage &newer, double scale = 1.0,
                          const std::vector<QPoint> &pointers = {});
    // A box drawn over `frame` at a bottom corner within its last `rows`
    // rows, the size of a browser's link address (PointerHover's edge band
    // high at most, at least kAddressPoints wide, at most two thirds of the
    // frame wide), its bottom on the frame's last row; none otherwise.
    static std::optional<QRect> addressBoxIn(const QImage &frame, int rows, double scale = 1.0);
    // The narrowest link address looked for, points.
    static constexpr double kAddressPoints = 48;

    // `frame`, `travel` rows on from `last`, differs from it over the rows
    // both show only where the pointer rests (the link under it lit) and
    // shows a link address's box at a bottom corner in the rows only it
    // shows.
    static bool addressOverOwnRows(const QImage &last, const QImage &frame, int travel, double scale,
                                   std::optional<QPoint> pointer);
};
