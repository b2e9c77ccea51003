#pragma once

#include <QByteArray>
#include <QImage>

#include "support/GatheredBytes.h"

#include <optional>

// A PNG writer for 8-bit RGB and RGBA captures that deflates horizontal
// stripes of rows on several threads at once. Each stripe is compressed by
// its own zlib stream ending on a byte boundary (a sync flush), so the
// stripes concatenate into the one standard zlib stream every reader
// expects; the Adler-32 checksums of the stripes are combined for its
// trailer. One row filter per stripe keeps the per-row work small: a fixed
// one, or the one that compresses a sample of the stripe's rows best.
namespace PngStripeEncoder {

// Row filters of the PNG standard (the filter type byte of each row).
enum class RowFilter { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

struct Options {
    int zlibLevel = 1;  // 0–9
    // The filter of every row; nullopt: each stripe takes the filter that
    // deflates a sample of its rows smallest (see chooseFilter()).
    std::optional<RowFilter> filter = RowFilter::up;
    // zlib's run-length strategy: faster still, larger files on photos.
    bool runLengthOnly = false;
    // 0: one stripe per ~1 MiB of pixels, at most one per processor (8 at most).
    int stripes = 0;
    // Written as a pHYs chunk (the same value on both axes) when set.
    std::optional<quint32> pixelsPerMetre;
};

// The filters a stripe chooses among: none (flat screens of text and panels
// repeat byte runs a filter would break up) and up (gradients and photos,
// and the filter captures always used). Paeth is not tried: at the zlib
// level captures use it was never the smaller on screens of text, desktops
// or photos (0–5 % larger than up), and it is the slowest to compute.
inline constexpr RowFilter kChoosableFilters[] = {RowFilter::none, RowFilter::up};

// The filter encode() gives a stripe of rows when none is set, here for
// the whole of `image`: each candidate deflates the same sample, windows of
// a few rows spread over the rows (about one row in 32, at least 8), each after the row above it, at `options`' level
// and strategy, and the smallest wins. Up stays unless another is smaller
// by more than 2 %, so a sample that happened to favour another filter does
// not make the file larger than up alone would. Up for an image encode()
// does not take.
RowFilter chooseFilter(const QImage &image, const Options &options = {});

// Whether encode() takes `image` as it is: a non-null 8-bit-per-channel
// colour image without a colour space or text to carry. Other images (grey,
// indexed, 16-bit, tagged) are left to a general writer.
bool supports(const QImage &image);

// The PNG file, as colour type RGB for images without an alpha channel and
// straight (not premultiplied) RGBA for the others. nullopt when the image
// is not supported or zlib fails.
std::optional<QByteArray> encode(const QImage &image, const Options &options);
// The same file as ranges in the stripes' own buffers and the bytes framing
// them, for a writer that gathers them straight into a file (no copy of the
// deflated rows into one block).
std::optional<GatheredBytes> encodeGathered(const QImage &image, const Options &options);

}  // namespace PngStripeEncoder
