#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// Every row of a frame cut into equal column segments, each summarised by a
// 64-bit hash of its exact pixels and whether it is a single colour. Two
// cells with equal hashes hold the same pixels (barring a 2⁻⁶⁴ accident), so
// the seam search can compare whole overlaps pixel for pixel, over every
// column, at the cost of one pass over each frame.
//
// The frame's pixels are read as 32-bit words (the analysis layout; other
// formats are converted first); in RGB32 the unused alpha byte is ignored.
class FrameRows {
public:
    FrameRows() = default;
    explicit FrameRows(const QImage &frame);

    bool isNull() const { return m_height <= 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int segments() const { return m_segments; }

    uint64_t hash(int y, int s) const { return m_hash[size_t(y) * m_segments + s]; }
    // A segment of one colour says nothing about where it is on the page.
    bool flat(int y, int s) const { return m_flat[size_t(y) * m_segments + s] != 0; }
    // The colour of a flat segment (its first pixel's for any other).
    uint32_t colour(int y, int s) const { return m_first[size_t(y) * m_segments + s]; }
    // The colour most flat segments have: the page's background, the colour
    // a browser shows where it has not drawn a tile yet.
    uint32_t background() const { return m_background; }
    // A flat segment here in the background colour where `other` shows the
    // same place flat in another colour (a block's own background).
    bool backgroundOver(int y, const FrameRows &other, int otherY, int s) const {
        return flat(y, s) && other.flat(otherY, s) && colour(y, s) == m_background &&
               other.colour(otherY, s) != m_background;
    }
    const uint64_t *row(int y) const { return &m_hash[size_t(y) * m_segments]; }
    // Hash of the whole row.
    uint64_t rowHash(int y) const { return m_rowHash[size_t(y)]; }
    // How many rows of this frame hold exactly this segment: 1 for a line of
    // text, hundreds for a plain border running down the page.
    int multiplicity(int s, uint64_t hash) const;
    // The rows holding exactly this segment, in increasing order.
    std::pair<const std::pair<uint64_t, int> *, const std::pair<uint64_t, int> *> rowsWith(int s, uint64_t hash) const;

    // Segments for a frame `width` pixels wide: about 40 pixels each, at most 32.
    static int segmentsFor(int width);

private:
    int m_width = 0;
    int m_height = 0;
    int m_segments = 0;
    std::vector<uint64_t> m_hash;   // height × segments
    std::vector<uint8_t> m_flat;    // height × segments
    std::vector<uint32_t> m_first;  // height × segments
    uint32_t m_background = 0;
    std::vector<uint64_t> m_rowHash;
    // Per segment, every row's hash with its row, sorted by hash: which rows
    // hold a given segment.
    std::vector<std::pair<uint64_t, int>> m_sorted;  // segments × height
};
