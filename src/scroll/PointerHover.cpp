#include "scroll/PointerHover.h"

#include "scroll/LinkAddressBox.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <map>

namespace PointerHover {

namespace {

constexpr QRgb kColour = 0x00ffffffu;

// A hash of each row's bytes: rows with the same hash are taken as the
// same, so the many comparisons of rows that agree cost one look each.
std::vector<size_t> rowHashes(const QImage &image) {
    std::vector<size_t> out(size_t(std::max(0, image.height())));
    const qsizetype bytes = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) out[size_t(y)] = qHashBits(image.constScanLine(y), size_t(bytes));
    return out;
}

// Frames read once for all the spots near them: the candidates of one
// frame are its neighbours, and the frames are visited in order. Their
// rows' hashes are kept for the whole pass.
class FrameCache {
public:
    explicit FrameCache(const FrameSource &source) : m_source(source) {}
    const QImage &frame(int i) {
        auto found = m_frames.find(i);
        if (found != m_frames.end()) return found->second;
        if (m_frames.size() >= kHeld) m_frames.erase(m_frames.begin());
        QImage image = m_source.frame(i);
        if (!image.isNull() && image.depth() == 32 && image.format() != QImage::Format_RGB32 &&
            image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_RGB32);
        else if (!image.isNull() && image.depth() != 32)
            image = image.convertToFormat(QImage::Format_RGB32);
        if (!m_hashes.count(i)) m_hashes.emplace(i, rowHashes(image));
        return m_frames.emplace(i, std::move(image)).first->second;
    }
    // Of a frame read.
    const std::vector<size_t> &hashes(int i) const { return m_hashes.at(i); }

private:
    static constexpr size_t kHeld = 2 * kCandidates + 1;
    const FrameSource &m_source;
    std::map<int, QImage> m_frames;
    std::map<int, std::vector<size_t>> m_hashes;
};

const QRgb *row(const QImage &image, int y) {
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

// The smallest rectangle holding every pixel of the image's rows [top,
// bottom) that `frame` (its row y at the image's row offset + y) shows
// otherwise; empty when none does.
// With the rows' hashes, rows whose hashes agree are passed over.
struct RowHashes {
    const std::vector<size_t> &image, &frame;
};
QRect differing(const QImage &image, const QImage &frame, int offset, int top, int bottom,
                const RowHashes *hashes = nullptr) {
    int left = image.width(), right = -1, first = -1, last = -1;
    for (int y = top; y < bottom; ++y) {
        if (hashes && hashes->image[size_t(y)] == hashes->frame[size_t(y - offset)]) continue;
        const QRgb *a = row(image, y);
        const QRgb *b = row(frame, y - offset);
        int x0 = 0;
        while (x0 < image.width() && ((a[x0] ^ b[x0]) & kColour) == 0) ++x0;
        if (x0 == image.width()) continue;
        int x1 = image.width() - 1;
        while (((a[x1] ^ b[x1]) & kColour) == 0) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
        if (first < 0) first = y;
        last = y;
    }
    if (first < 0) return {};
    return QRect(QPoint(left, first), QPoint(right, last));
}

// A frame placed in the image: its row y is the image's row offset + y.
struct PlacedImage {
    const QImage &image;
    int offset = 0;
};

// The smallest rectangle holding the pixels of the image's rows that
// `frame` shows otherwise, in the run of such rows that ends at most `gap`
// rows above `bottom` (exclusive); empty when there is none. Rows further up,
// apart from that run, are left out: a pixel or two drawn a level apart
// elsewhere does not belong to the spot at the edge.
// With `own` (the frame whose bottom edge this is), its rows count too: the
// image may already show some rows of its spot as `frame` does (a row the
// stitch took from a newer frame that drew it), which must not cut the spot
// short and leave the rest of it in the image.
QRect differingAtBottom(const QImage &image, const PlacedImage &frame, int top, int bottom, int gap,
                        const PlacedImage *own = nullptr) {
    auto differs = [&](const PlacedImage &a, int aOffset, int y) {
        const QRgb *p = row(a.image, y - aOffset);
        const QRgb *q = row(frame.image, y - frame.offset);
        for (int x = 0; x < image.width(); ++x)
            if (((p[x] ^ q[x]) & kColour) != 0) return true;
        return false;
    };
    const PlacedImage stitched{image, 0};
    auto imageDiffers = [&](int y) { return differs(stitched, 0, y); };
    auto rowDiffers = [&](int y) { return imageDiffers(y) || (own && differs(*own, own->offset, y)); };
    int last = bottom - 1;
    while (last >= top && last >= bottom - 1 - gap && !imageDiffers(last)) --last;
    if (last < top || !imageDiffers(last)) return {};
    int first = last;
    while (first - 1 >= top && rowDiffers(first - 1)) --first;
    QRect spot = differing(image, frame.image, frame.offset, first, last + 1);
    if (own) {
        // The same rows of the frame's own pixels, in the image's rows.
        const QRect shown =
            differing(own->image, frame.image, frame.offset - own->offset, first - own->offset, last + 1 - own->offset);
        if (!shown.isEmpty()) spot |= shown.translated(0, own->offset);
    }
    return spot;
}

// Whether the image shows `spot` as `frame` does; with `alternative`, each
// pixel may show as that frame does instead.
bool sameSpot(const QImage &image, const QImage &frame, int offset, const QRect &spot,
              const PlacedImage *alternative = nullptr) {
    for (int y = spot.top(); y <= spot.bottom(); ++y) {
        const QRgb *a = row(image, y);
        const QRgb *b = row(frame, y - offset);
        const QRgb *c = alternative ? row(alternative->image, y - alternative->offset) : nullptr;
        for (int x = spot.left(); x <= spot.right(); ++x)
            if (((a[x] ^ b[x]) & kColour) != 0 && (!c || ((a[x] ^ c[x]) & kColour) != 0)) return false;
    }
    return true;
}

// Within `reach` of `spot` along both axes.
bool near(const QRect &area, const QRect &spot, int reach) {
    const int dx = std::max({0, spot.left() - area.right(), area.left() - spot.right()});
    const int dy = std::max({0, spot.top() - area.bottom(), area.top() - spot.bottom()});
    return dx <= reach && dy <= reach;
}

bool near(const QPoint &point, const QRect &spot, int reach) {
    return near(QRect(point, QSize(1, 1)), spot, reach);
}

// The other placements to take a spot of placement k from. Near the
// pointer: first the frames before it, nearest first (the pointer had
// mostly not reached those rows yet), then the frames after it, furthest
// first. A
// browser updates what the pointer hovers only once the page stops or the
// pointer moves, so a link lit under the pointer stays lit for a frame or
// two while the page carries it up: the frames just after show it lit too,
// and the furthest one that still shows the rows shows them as the page
// is. At the bottom edge the nearest frames come first, either side.
std::vector<size_t> candidates(size_t k, size_t n, bool atEdge) {
    std::vector<size_t> out;
    if (atEdge) {
        for (size_t d = 1; d < n && out.size() < size_t(kCandidates); ++d) {
            if (k >= d) out.push_back(k - d);
            if (k + d < n) out.push_back(k + d);
        }
        if (out.size() > size_t(kCandidates)) out.resize(size_t(kCandidates));
        return out;
    }
    for (size_t d = 1; d <= size_t(kCandidates) && d <= k; ++d) out.push_back(k - d);
    for (size_t d = std::min(size_t(kCandidates), n - 1 - k); d >= 1; --d) out.push_back(k + d);
    return out;
}

// Takes spots out of one stitched image, frame by frame.
class SpotRestorer {
public:
    SpotRestorer(QImage &image, const Frames &frames, const std::vector<Placement> &placed)
        : m_image(image), m_frames(frames), m_placed(placed), m_cache(frames.source), m_imageRows(rowHashes(image)) {
        const double scale = frames.scale > 0 && std::isfinite(frames.scale) ? frames.scale : 1.0;
        m_reach = std::max(1, int(std::lround(kReachPoints * scale)));
        m_band = std::max(1, int(std::lround(kEdgeBandPoints * scale)));
        m_edge = int(std::lround(kEdgePoints * scale));
    }

    std::vector<Patch> run() {
        for (size_t k = 0; k < m_placed.size(); ++k) {
            const std::optional<QPoint> pointer = pointerOf(m_placed[k]);
            if (!pointer) continue;
            restoreNearPointer(k, *pointer);
            restoreAtEdge(k);
        }
        return std::move(m_patches);
    }

private:
    // The pointer in the image's pixels, where it lay over the frame.
    std::optional<QPoint> pointerOf(const Placement &p) const {
        if (p.frame < 0 || size_t(p.frame) >= m_frames.pointers.size() || !m_frames.pointers[size_t(p.frame)])
            return std::nullopt;
        const QPoint at = *m_frames.pointers[size_t(p.frame)];
        if (!QRect(QPoint(0, 0), m_frames.source.size(p.frame)).contains(at)) return std::nullopt;
        return at + QPoint(0, p.offset);
    }
    // The image's rows a frame shows between its fixed bars.
    int shownTopOf(const Placement &p) const { return std::max(0, p.offset + m_frames.header); }
    int shownBottomOf(const Placement &p) const {
        return std::min(m_image.height(), p.offset + m_frames.source.size(p.frame).height() - m_frames.footer);
    }

    // Whether frame placed[j] may show `spot` lit, for a spot lit in frame
    // placed[k]. Strictly: the pointer lay near it there or in the few
    // placements just before (what it lit may still show), or, for a frame
    // after k, anywhere since k. Otherwise, for a frame after k only: in a
    // frame placed after k up to j (a frame before k may show lit what
    // k's pointer passed over on its way).
    bool mayShowLit(size_t k, size_t j, const QRect &spot, bool strictly) const {
        if (!strictly && j < k) return true;
        const size_t stale = j >= size_t(kStalePlacements) ? j - size_t(kStalePlacements) : 0;
        const size_t from = strictly ? std::min(k + 1, stale) : k + 1;
        for (size_t i = from; i <= j; ++i) {
            const auto at = pointerOf(m_placed[i]);
            if (at && near(*at, spot, m_reach)) return true;
        }
        return false;
    }

    // Where the pointer lay (image pixels) in placement k and in the few
    // before it: the page rows it passed over on its way there, which the
    // browser may still show lit in frame k (it updates what the pointer
    // hovers only once the page stops or the pointer moves).
    QRect sweptTo(size_t k, const QPoint &pointer) const {
        QRect swept(pointer, QSize(1, 1));
        for (size_t i = k >= size_t(kStalePlacements) ? k - size_t(kStalePlacements) : 0; i < k; ++i)
            if (const auto at = pointerOf(m_placed[i])) swept |= QRect(*at, QSize(1, 1));
        return swept;
    }

    // The image's rows near the pointer, or passed over by it just before,
    // that frame k shows. The image may have them from it although a later
    // frame added them (rows drawn only in the later frame replace the
    // older ones).
    void restoreNearPointer(size_t k, const QPoint &pointer) {
        const Placement &hovered = m_placed[k];
        const QRect swept = sweptTo(k, pointer);
        const int top = std::max(shownTopOf(hovered), swept.top() - m_reach);
        const int bottom = std::min(shownBottomOf(hovered), swept.bottom() + m_reach + 1);
        if (top >= bottom) return;
        const int width = m_image.width();
        restoreIn(
            k, top, bottom,
            [&](const QRect &spot) {
                return spot.height() <= m_reach && spot.width() <= std::max(4 * m_reach, width / 2) &&
                       near(swept, spot, m_reach);
            },
            [&](size_t j, const QRect &spot, bool strictly) { return !mayShowLit(k, j, spot, strictly); }, false);
    }

    // The browser's link address at frame k's bottom edge: later frames
    // show these rows higher up, clear of it.
    void restoreAtEdge(size_t k) {
        const Placement &hovered = m_placed[k];
        const int shownBottom = shownBottomOf(hovered);
        const int bandTop = std::max(shownTopOf(hovered), shownBottom - m_band - m_edge);
        if (bandTop >= shownBottom) return;
        restoreIn(
            k, bandTop, shownBottom,
            [&](const QRect &spot) {
                return spot.bottom() >= shownBottom - 1 - m_edge && spot.height() <= m_band &&
                       spot.width() <= m_image.width() / 2;
            },
            [&](size_t j, const QRect &spot, bool) {
                const auto elsewhere = pointerOf(m_placed[j]);
                return (!elsewhere || !near(*elsewhere, spot, m_reach)) &&
                       spot.bottom() < shownBottomOf(m_placed[j]) - m_band - m_edge;
            },
            true);
    }

    // Looks for a spot of frame k between image rows [top, bottom) that an
    // overlapping frame shows otherwise, and that `fits`; copies the first
    // one found from that frame. `clearOf(j, spot, strictly)`: frame
    // placed[j] cannot have shown the same kind of spot there itself. Near
    // the pointer, a frame tried that cannot have shown the spot lit and
    // shows its rows as the image does vouches for the image there: another
    // that shows them otherwise may show a link lit while the pointer
    // passed it.
    template <typename Fits, typename ClearOf>
    void restoreIn(size_t k, int top, int bottom, Fits fits, ClearOf clearOf, bool atEdge) {
        const Placement &hovered = m_placed[k];
        const int shownTop = shownTopOf(hovered), shownBottom = shownBottomOf(hovered);
        const int width = m_image.width();
        std::vector<Seen> seen;
        // Near the pointer, frames that cannot show the spot lit even if the
        // browser kept it lit a while are tried first.
        const std::vector<size_t> tried = candidates(k, m_placed.size(), atEdge);
        for (int pass = atEdge ? 1 : 0; pass < 2; ++pass)
            for (const size_t j : tried) {
                const Placement &other = m_placed[j];
                const int height = m_frames.source.size(other.frame).height();
                const int rowsTop = std::max(top, other.offset + m_frames.header);
                const int rowsBottom = std::min(bottom, other.offset + height - m_frames.footer);
                if (rowsTop >= rowsBottom) continue;
                // Copies (shared pixels): the cache may drop a frame it reads next.
                const QImage source = m_cache.frame(other.frame);
                if (source.isNull() || source.width() != width || source.height() != height) continue;
                const QImage own = m_cache.frame(hovered.frame);
                if (own.isNull() || own.width() != width) return;
                const RowHashes hashes{m_imageRows, m_cache.hashes(other.frame)};
                const PlacedImage sourcePlaced{source, other.offset}, ownPlaced{own, hovered.offset};
                const QRect spot =
                    atEdge ? differingAtBottom(m_image, sourcePlaced, rowsTop, rowsBottom, m_edge, &ownPlaced)
                           : differing(m_image, source, other.offset, rowsTop, rowsBottom, &hashes);
                if (!atEdge) seen.push_back({j, rowsTop, rowsBottom, spot});
                if (spot.isEmpty()) {
                    // The other frame shows all these rows the same: nothing
                    // there looked any different (unless it may show them
                    // lit as well).
                    if (rowsTop == top && rowsBottom == bottom &&
                        (atEdge || clearOf(j, QRect(0, top, width, bottom - top), pass == 0)))
                        return;
                    continue;
                }
                // A small spot, whole within the rows both show (it may go on
                // past rows the other frame lacks, or past the reach); anything
                // more is a page that changed.
                const bool whole = (spot.top() > rowsTop || rowsTop == shownTop) &&
                                   (spot.bottom() < rowsBottom - 1 || rowsBottom == shownBottom);
                if (!whole || !fits(spot) || !clearOf(j, spot, pass == 0) || undrawnIn(other.frame, spot)) continue;
                if (!atEdge && vouched(k, j, seen, spot, pass == 0)) return;
                if (!atEdge && !laidOutAlike(k, j, spot)) continue;
                // The spot in the image is this frame's own (the image may have
                // these rows from another frame). At the edge, rows of it the
                // image already shows as the other frame does may lie within.
                if (!sameSpot(m_image, own, hovered.offset, spot, atEdge ? &sourcePlaced : nullptr)) return;
                for (int y = spot.top(); y <= spot.bottom(); ++y) {
                    auto *to = reinterpret_cast<QRgb *>(m_image.scanLine(y));
                    const QRgb *from = row(source, y - other.offset);
                    for (int x = spot.left(); x <= spot.right(); ++x) to[x] = from[x] | 0xff000000u;
                    m_imageRows[size_t(y)] = qHashBits(m_image.constScanLine(y), size_t(width) * 4);
                }
                m_patches.push_back({hovered.frame, other.frame, spot, atEdge});
                return;
            }
    }

    // Whether `frame` showed some of the spot's rows with tiles not drawn
    // yet: what it shows there is no page without a hover, but a blank.
    bool undrawnIn(int frame, const QRect &spot) const {
        return std::any_of(m_frames.undrawn.begin(), m_frames.undrawn.end(), [&](const UndrawnRows &rows) {
            return rows.frame == frame && rows.top <= spot.bottom() && spot.top() < rows.bottom;
        });
    }

    // Whether frames placed[k] and placed[j] show the rows around `spot`
    // (two reaches either way) alike, but near either frame's pointer and
    // in the bands a bar or the link address may cover. A page laid out
    // anew between the two (a header that collapsed by a fraction of a row
    // draws lines of text a row apart) differs there as well, and a spot
    // taken from the other layout would mix the two.
    bool laidOutAlike(size_t k, size_t j, const QRect &spot) {
        const Placement &a = m_placed[k], &b = m_placed[j];
        const QImage first = m_cache.frame(a.frame), second = m_cache.frame(b.frame);
        if (first.isNull() || second.isNull() || first.size() != second.size()) return false;
        const int margin = 2 * m_reach;
        const int top = std::max({spot.top() - margin, shownTopOf(a) + m_reach, shownTopOf(b) + m_reach});
        const int bottom = std::min(
            {spot.bottom() + 1 + margin, shownBottomOf(a) - m_band - m_edge, shownBottomOf(b) - m_band - m_edge});
        std::vector<QRect> pointers;
        for (const Placement *p : {&a, &b})
            if (const auto at = pointerOf(*p)) pointers.push_back(QRect(*at, QSize(1, 1)));
        const auto nearPointer = [&](int x, int y) {
            return std::any_of(pointers.begin(), pointers.end(),
                               [&](const QRect &at) { return near(at, QRect(x, y, 1, 1), m_reach); });
        };
        int differing = 0;
        for (int y = top; y < bottom; ++y) {
            if (y >= spot.top() && y <= spot.bottom()) continue;
            const QRgb *p = row(first, y - a.offset), *q = row(second, y - b.offset);
            for (int x = 0; x < first.width(); ++x)
                if (((p[x] ^ q[x]) & kColour) != 0 && !nearPointer(x, y) && ++differing > kLayoutPixels) return false;
        }
        return true;
    }
    // Pixels the two frames may show apart around a spot without telling
    // another layout (a caret, a pixel of an animation).
    static constexpr int kLayoutPixels = 4;

    // Rows [top, bottom) of frame placed[j] tried, but for the rows of the
    // spot it showed otherwise than the image.
    struct Seen {
        size_t j;
        int top, bottom;
        QRect spot;
    };
    // Whether a frame tried that cannot have shown `spot` lit showed its
    // rows as the image does. Taken less strictly, only a frame further
    // after k than j counts: the longer since the pointer passed, the more
    // likely the browser shows the page as it is.
    bool vouched(size_t k, size_t j, const std::vector<Seen> &seen, const QRect &spot, bool strictly) const {
        return std::any_of(seen.begin(), seen.end(), [&](const Seen &s) {
            return s.top <= spot.top() && spot.bottom() < s.bottom && !s.spot.intersects(spot) &&
                   (strictly || s.j > j) && !mayShowLit(k, s.j, spot, strictly);
        });
    }

    QImage &m_image;
    const Frames &m_frames;
    const std::vector<Placement> &m_placed;
    FrameCache m_cache;
    std::vector<size_t> m_imageRows;
    int m_reach = 1, m_band = 1, m_edge = 0;
    std::vector<Patch> m_patches;
};

}  // namespace

std::vector<Placement> placements(const StitchResult &result) {
    std::vector<Placement> out{{0, 0}};
    for (const StitchSeamReport &report : result.seams)
        if (report.contributed > 0 && report.outputY >= 0)
            out.push_back({report.frameIndex, report.outputY - report.cropY});
    return out;
}

bool addressLeftAtEnd(const std::vector<Patch> &patches, const std::vector<Placement> &placed, const QImage &lastFrame,
                      double scale) {
    if (placed.size() < 2 || lastFrame.isNull()) return false;
    const int last = placed.back().frame;
    std::vector<int> before;
    for (size_t k = placed.size() - 1; k-- > 0 && before.size() < size_t(kStalePlacements);)
        before.push_back(placed[k].frame);
    const QImage frame = lastFrame.depth() == 32 ? lastFrame : lastFrame.convertToFormat(QImage::Format_RGB32);
    const int band = int(std::lround((kEdgeBandPoints + kEdgePoints) * (scale > 0 ? scale : 1.0)));
    const std::optional<QRect> box = LinkAddressBox::addressBoxIn(frame, band, scale);
    if (!box) return false;
    bool shownBefore = false;
    for (const Patch &patch : patches) {
        if (!patch.atEdge) continue;
        if (patch.hovered == last) return false;
        // The same box, give or take its soft edge.
        shownBefore =
            shownBefore || (std::find(before.begin(), before.end(), patch.hovered) != before.end() &&
                            std::abs(patch.area.width() - box->width()) <= 2 && patch.area.left() == box->left());
    }
    return shownBefore;
}

std::vector<Patch> restore(QImage &image, const Frames &frames, const std::vector<Placement> &placed) {
    if (image.isNull() || image.depth() != 32 || placed.size() < 2) return {};
    return SpotRestorer(image, frames, placed).run();
}

}  // namespace PointerHover
