#include "scroll/UnpaintedRows.h"

#include "scroll/FrameRows.h"
#include "scroll/PointerHover.h"
#include "scroll/StitchCanvas.h"

#include <algorithm>
#include <vector>

namespace UnpaintedRows {

namespace {

void addColour(std::vector<QRgb> &colours, QRgb c) {
    c &= 0xffffffu;
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
}

// The colours of a row's plain cells, cut as FrameRows cuts a frame.
std::vector<QRgb> plainColours(const QRgb *row, int width) {
    std::vector<QRgb> out;
    const int segments = FrameRows::segmentsFor(width);
    for (int s = 0; s < segments; ++s) {
        const int from = int(qint64(s) * width / segments), to = int(qint64(s + 1) * width / segments);
        if (to <= from) continue;
        const QRgb first = row[from] & 0xffffffu;
        if (std::all_of(row + from, row + to, [&](QRgb p) { return (p & 0xffffffu) == first; })) addColour(out, first);
    }
    return out;
}

// How a row compares with the same page row of a newer frame. The plain
// cells' colours of `was` are `known` when given (else read from it).
enum class Row : uint8_t {
    same,
    drawn,    // it differs only where the canvas row shows a plain cell's colour
    boxed,    // so, and otherwise only within one bottom corner's link-address width (`inBand`)
    boxOnly,  // only within that width
    changed,  // any other way
};
Row compareRow(const QRgb *was, const QRgb *now, int width, bool inBand, const std::vector<QRgb> *known = nullptr) {
    int firstOther = width, lastOther = -1;
    bool differs = false, plainDiffers = false;
    std::optional<std::vector<QRgb>> read;
    const std::vector<QRgb> *plain = known;
    for (int x = 0; x < width; ++x) {
        if (((was[x] ^ now[x]) & 0xffffffu) == 0) continue;
        differs = true;
        if (!plain) plain = &read.emplace(plainColours(was, width));
        if (std::find(plain->begin(), plain->end(), was[x] & 0xffffffu) != plain->end()) {
            plainDiffers = true;
            continue;
        }
        if (!inBand) return Row::changed;
        firstOther = std::min(firstOther, x);
        lastOther = x;
    }
    if (!differs) return Row::same;
    if (lastOther < 0) return Row::drawn;
    // A browser's link address: at most two thirds of the width, from one side.
    if (lastOther >= width * 2 / 3 && firstOther < width / 3) return Row::changed;
    return plainDiffers ? Row::boxed : Row::boxOnly;
}

// Whether most pixels where `now` differs from `was` (but its background)
// show in `before`'s row at the same place in the frame as in `now`: content that stays put
// on the screen while the page moves (a side panel stuck to the window),
// which the older rows showed elsewhere, not a tile drawn since.
bool stuckInPlace(const QRgb *was, const QRgb *now, const QRgb *before, int width) {
    int differing = 0, inPlace = 0;
    const std::vector<QRgb> plain = plainColours(now, width);
    for (int x = 0; x < width; ++x) {
        // Backgrounds (plain cells' colours) agree anywhere.
        if (((was[x] ^ now[x]) & 0xffffffu) == 0 ||
            std::find(plain.begin(), plain.end(), now[x] & 0xffffffu) != plain.end())
            continue;
        ++differing;
        if (((before[x] ^ now[x]) & 0xffffffu) == 0) ++inPlace;
    }
    return differing > 0 && 2 * inPlace >= differing;
}

}  // namespace

// Whether `newer`'s row shows drawn what `older`'s row showed unpainted:
// they differ only where the older row shows one of its plain cells'
// colours (a tile not drawn yet; a shadow or anything else over the page
// differs elsewhere too).
bool drawnSince(const FrameRows &olderRows, const QImage &older, int py, const QImage &newer, int y) {
    std::vector<QRgb> plain;
    for (int s = 0; s < olderRows.segments(); ++s)
        if (olderRows.flat(py, s)) addColour(plain, olderRows.colour(py, s));
    return compareRow(reinterpret_cast<const QRgb *>(older.constScanLine(py)),
                      reinterpret_cast<const QRgb *>(newer.constScanLine(y)), std::min(older.width(), newer.width()),
                      false, &plain) == Row::drawn;
}

// The overlap rows of `current` (from `top` to `cropY`, `travel` rows below
// in `reference`) that show drawn what the reference showed unpainted,
// written over the canvas's rows from the reference (its last
// `referenceRows`, ending at its footer); returns how many rows were written.
// Rows just under a fixed header (`top` > 0, within `fringe`) must also
// show content in a cell the reference showed plain: the bar's shadow over
// plain rows looks like a row drawn since. In the reference's last
// `address.rows` rows, a row may also differ within a link address's width at one corner
// (the browser's address box over tiles it had not drawn yet, which the
// newer frame shows clear). `filled` spans the rows written. The
// reference's rows above its own that it showed unpainted too go into
// `alsoUndrawn`, run by run: the canvas has those from an older frame, but
// the reference can't stand in for them either.
int fill(StitchCanvas &canvas, const ScrollStitcher::SeamFrame &reference, int referenceRows, int footer,
         const ScrollStitcher::SeamFrame &current, int top, int cropY, int travel, int fringe,
         const AddressBand &address, UndrawnRows &filled, std::vector<UndrawnRows> &alsoUndrawn) {
    const int band = address.rows;
    const QImage &older = reference.image(), &newer = current.image();
    if (older.depth() != 32 || newer.depth() != 32) return 0;
    const int referenceBottom = older.height() - footer;
    int written = 0;
    bool spans = false;
    auto span = [&](int row) {
        filled.top = spans ? std::min(filled.top, row) : row;
        filled.bottom = spans ? std::max(filled.bottom, row + 1) : row + 1;
        spans = true;
    };
    const FrameRows &olderRows = reference.rows(), &newerRows = current.rows();
    for (int y = std::max(0, top); y < std::min(cropY, newer.height()); ++y) {
        const int py = y + travel;
        const qint64 row = canvas.height() - (referenceBottom - py);
        if (py < 0 || py >= referenceBottom || row < 0) continue;
        // A link address over the reference's last rows, and tiles not
        // drawn yet beside it: both go, where the reference added every row
        // the address may cover (else the pointer rule takes the address
        // out whole). The newer frame's own last rows may show one too.
        const bool boxed = referenceBottom - py <= band && band <= referenceRows &&
                           y < newer.height() - footer - band &&
                           compareRow(reinterpret_cast<const QRgb *>(older.constScanLine(py)),
                                      reinterpret_cast<const QRgb *>(newer.constScanLine(y)),
                                      std::min(older.width(), newer.width()), true) == Row::boxed;
        if (!boxed && (address.only || !drawnSince(olderRows, older, py, newer, y))) continue;
        if (referenceBottom - py > referenceRows) {
            if (alsoUndrawn.empty() || alsoUndrawn.back().frame != filled.frame || alsoUndrawn.back().bottom != row)
                alsoUndrawn.push_back({filled.frame, int(row), int(row)});
            ++alsoUndrawn.back().bottom;
            continue;
        }
        bool filledCell = false;
        for (int s = 0; s < newerRows.segments() && !filledCell; ++s)
            filledCell = olderRows.flat(py, s) && !newerRows.flat(y, s);
        if (top > 0 && y < top + fringe && !filledCell) continue;
        if (!canvas.overwrite(row, newer, y, 1)) continue;
        span(int(row));
        ++written;
    }
    return written;
}

void PointerTraces::place(qint64 top, int shownBottom, const std::optional<QPoint> &pointer) {
    m_bands.push_back({top + shownBottom - m_band, top + shownBottom});
    if (m_bands.size() > kBands) m_bands.erase(m_bands.begin());
    if (!pointer) return;
    const qint64 at = top + pointer->y();
    qint64 from = std::min(at, m_last.value_or(at)) - m_reach, to = std::max(at, m_last.value_or(at)) + m_reach;
    m_last = at;
    // Merged with every span it meets.
    auto first = std::lower_bound(m_swept.begin(), m_swept.end(), from - 1,
                                  [](const std::pair<qint64, qint64> &span, qint64 row) { return span.second < row; });
    auto last = first;
    while (last != m_swept.end() && last->first <= to + 1) {
        from = std::min(from, last->first);
        to = std::max(to, last->second);
        ++last;
    }
    m_swept.insert(m_swept.erase(first, last), {from, to});
}

bool PointerTraces::near(qint64 row, std::optional<qint64> current) const {
    if (current) {
        const qint64 from = std::min(*current, m_last.value_or(*current)) - m_reach;
        const qint64 to = std::max(*current, m_last.value_or(*current)) + m_reach;
        if (row >= from && row <= to) return true;
    }
    return std::any_of(m_swept.begin(), m_swept.end(),
                       [&](const std::pair<qint64, qint64> &span) { return row >= span.first && row <= span.second; });
}

bool PointerTraces::inAddressBand(qint64 row) const {
    return std::any_of(m_bands.begin(), m_bands.end(),
                       [&](const std::pair<qint64, qint64> &band) { return row >= band.first && row < band.second; });
}

// The looked-at rows of `current` whose canvas rows lie above the
// reference's own, in blocks: rows that differ from the canvas, with at most
// a few rows alike between them (the blank rows between two lines of text
// are alike undrawn and drawn). A block is written over the canvas where
// every row of it differs only where the canvas row shows the colour of one
// of its plain cells (a tile never drawn in the frames that showed it so
// far), or a link address over the bottom rows of the frame that added it;
// where it is as tall as a few lines of text; and where rows alike come
// before it within the looked-at rows. Anything less may be a page laid
// out anew (a line of text one row off, a bar that stuck at the top) rather
// than a tile drawn since; so is content the frame before shows at the
// same place on the screen. Rows the pointer passed over are left.
int fillOlder(StitchCanvas &canvas, int referenceRows, const NewerFrame &current, const PointerTraces &traces,
              double scale, UndrawnRows &filled) {
    const QImage &image = current.image;
    if (image.depth() != 32 || current.before.depth() != 32 || current.before.size() != image.size()) return 0;
    const qint64 olderEnd = canvas.height() - referenceRows;
    const int width = int(std::min<qint64>(image.width(), image.bytesPerLine() / 4));
    const int from = int(std::max<qint64>({0, current.from, -current.top}));
    const int to = int(std::min<qint64>({current.end, image.height(), olderEnd - current.top}));
    if (from >= to) return 0;
    std::vector<Row> rows(size_t(to - from), Row::same);
    for (int y = from; y < to; ++y) {
        const qint64 row = current.top + y;
        const auto *was = reinterpret_cast<const QRgb *>(canvas.row(row));
        const auto *now = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        Row kind = compareRow(was, now, width, traces.inAddressBand(row));
        if (kind != Row::same && kind != Row::changed &&
            stuckInPlace(was, now, reinterpret_cast<const QRgb *>(current.before.constScanLine(y)), width))
            kind = Row::changed;
        rows[size_t(y - from)] = kind;
    }
    const auto at = [&](int y) { return rows[size_t(y - from)]; };
    const int maxGap = int(std::lround(kLineGapPoints * scale)), minBlock = int(std::lround(kBlockPoints * scale));
    int written = 0;
    for (int block = from; block < to;) {
        if (at(block) == Row::same) {
            ++block;
            continue;
        }
        int last = block;
        bool anyDrawn = false, allDrawn = true;
        for (int y = block; y < to && y - last <= maxGap; ++y) {
            if (at(y) == Row::same) continue;
            last = y;
            anyDrawn = anyDrawn || at(y) == Row::drawn;
            allDrawn = allDrawn && at(y) != Row::changed;
        }
        if (anyDrawn && allDrawn && block > from && last + 1 - block >= minBlock)
            for (int y = block; y <= last; ++y) {
                const qint64 row = current.top + y;
                if (at(y) == Row::same || traces.near(row, current.pointer) || !canvas.overwrite(row, image, y, 1))
                    continue;
                filled.top = written == 0 ? int(row) : std::min(filled.top, int(row));
                filled.bottom = written == 0 ? int(row) + 1 : std::max(filled.bottom, int(row) + 1);
                ++written;
            }
        block = last + 1;
    }
    return written;
}

}  // namespace UnpaintedRows
