#pragma once

#include <QImage>
#include <QtGlobal>

#include <algorithm>

// The stitched image as it grows: the rows each frame adds are copied in as
// soon as its seam is placed, so the frame need not be kept until the end.
// The pixels live in one block that grows by reallocation (the system moves
// a large block's pages instead of copying them) and is handed to the image
// without a copy, so the image never exists twice.
//
// Pixels are ARGB32 premultiplied; rows are copied without resampling.
class StitchCanvas {
public:
    enum class Added { ok, tooLarge, noMemory };

    // `maxBytes`: the most the image may take; a row past it is refused.
    StitchCanvas(int width, qint64 maxBytes) : m_width(width), m_maxBytes(maxBytes) {}
    ~StitchCanvas();
    StitchCanvas(const StitchCanvas &) = delete;
    StitchCanvas &operator=(const StitchCanvas &) = delete;

    // Appends rows [top, top + rows) of `frame` (32-bit frames as they are,
    // RGB32's unused byte made opaque; other formats converted).
    Added append(const QImage &frame, int top, int rows);
    qint64 height() const { return m_height; }
    // Row `at` (0 ≤ at < height()), `width` pixels.
    const uint32_t *row(qint64 at) const {
        return reinterpret_cast<const uint32_t *>(m_data + at * qint64(m_width) * 4);
    }
    // Writes rows [top, top + rows) of `frame` over the canvas's rows from
    // `at` on, which must already be there (a row drawn better by a later
    // frame); false when they are not.
    bool overwrite(qint64 at, const QImage &frame, int top, int rows);
    // Drops the last `rows` rows (all of them when there are fewer), to be
    // appended again from another frame.
    void dropLast(qint64 rows) { m_height -= std::clamp<qint64>(rows, 0, m_height); }

    // The image, which owns the pixels from here on; the canvas is empty after.
    QImage take(double devicePixelRatio);

private:
    bool reserve(qint64 rows);
    void write(qint64 at, const QImage &frame, int top, int rows);

    int m_width;
    qint64 m_maxBytes;
    uchar *m_data = nullptr;
    qint64 m_height = 0;
    qint64 m_capacity = 0;  // rows
};
