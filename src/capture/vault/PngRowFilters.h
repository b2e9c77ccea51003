#pragma once

#include "capture/vault/PngStripeEncoder.h"

#include <QRgb>
#include <QtGlobal>

// The per-row work of the striped PNG encoder: 0xAARRGGBB pixels packed to
// R,G,B[,A] bytes and the filters of the PNG standard. Pure functions, any
// thread.
namespace PngRowFilters {

using PngStripeEncoder::RowFilter;

// Packs one row of 0xAARRGGBB pixels into R,G,B[,A] bytes.
void packRow(const QRgb *source, uchar *out, int width, int channels);

// Writes the filter type byte and the row filtered with `filter`. `row` and
// `prev` are packed rows (`prev` all zero above the image's first row),
// `bpp` the bytes per pixel.
void filterRow(RowFilter filter, const uchar *row, const uchar *prev, uchar *out, qsizetype n, int bpp);

// Whether filterSourceRow() takes `filter`.
constexpr bool filtersFromSource(RowFilter filter) {
    return filter == RowFilter::none || filter == RowFilter::up;
}

// The same bytes as packing `row` and filtering it with none or up, straight
// from the 0xAARRGGBB rows: packing only moves bytes, so the up filter's
// bytewise difference can be taken before it (pixel by pixel, of `row` and
// `above`), and no packed copy of either row is made. `above` is the row
// above, null for the image's first row. Several pixels at a time where the
// processor has byte shuffles.
void filterSourceRow(RowFilter filter, const QRgb *row, const QRgb *above, uchar *out, int width, int channels);

}  // namespace PngRowFilters
