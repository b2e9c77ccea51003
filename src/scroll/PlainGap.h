#pragma once

#include <QImage>

// Two frames of a page that meet over a stretch wholly of one colour (a
// page's blank space between its sections): the older frame's content ends
// in plain rows and the newer one's begins after plain rows of the same
// colour. Their rows then fit every travel that lays only plain rows over
// plain rows, so nothing in them measures how far the page went; what the
// image shows between the two is the page's own colour either way, and only
// the blank's height is in doubt. Pure functions, in the frames' pixels.
namespace PlainGap {

// The plain rows on one side must make up at least a quarter of the rows
// between the bars (a few plain rows between two paragraphs are a page's
// spacing, not a stretch that could hide how far it went), and those on the
// other side a sixteenth: its content ends short of the edge, so no travel
// that lays content over content fits.
constexpr int kLongSide = 4;
constexpr int kShortSide = 16;

// The rows just above `end` (going up, at most down to `begin`) that are
// each wholly `colour`.
int plainRowsAbove(const QImage &frame, int begin, int end, QRgb colour);
// The rows from `begin` down (at most to `end`) that are each wholly
// `colour`.
int plainRowsBelow(const QImage &frame, int begin, int end, QRgb colour);

// Whether the rows of `frame` between its bars are all of one colour.
bool whollyPlain(const QImage &frame, int header, int footer);

// Whether `older` (the frame the newer one is joined to) and `newer`, both
// with `header` and `footer` rows of fixed bars, meet over a plain stretch.
bool between(const QImage &older, const QImage &newer, int header, int footer);

}  // namespace PlainGap
