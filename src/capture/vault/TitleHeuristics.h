#pragma once

#include "capture/vault/RecognizedLine.h"

#include <QString>
#include <QStringView>

#include <vector>

// The layout heuristics that turn recognized lines into a title and a
// description: interface chrome is discarded, lines are grouped into blocks
// of aligned, same-size lines, and blocks are scored by position, size and
// word count. Pure functions of their arguments; TextRecognizer composes them.
// Characters are counted by grapheme (see Graphemes).
namespace TitleHeuristics {

// Consecutive, left-aligned lines of one size: a heading or a paragraph.
struct Block {
    QString text;       // the member lines' texts joined with single spaces, top line first
    double height = 0;  // the tallest member line
    double top = 0;     // the top edge of the first line
};

// Characters trimmed from a title's ends, after a cut at a word boundary, and
// at the very end of cleaning.
inline constexpr QStringView kTitleEdges = u" \t\n\u00B7\u2014\u2013-|:\u2022";
inline constexpr QStringView kFinalEdges = u" \t\n\u00B7\u2014\u2013-|:\u2022,";
inline constexpr QStringView kCutEdges = u" ,;:-\u2013\u2014";

// `text` without any of `set`'s characters at either end.
QString trimmed(const QString &text, QStringView set);
// Trims spaces and tabs only (not line breaks).
QString trimmedSpaces(const QString &text);

// True for interface chrome rather than content: web addresses, lines that are
// mostly not letters (prices, symbol rows), and menu and button words.
bool isChrome(const QString &text);
// All capitals, with at least three letters.
bool isShouting(const QString &text);
// A question such as a cookie or notification prompt asks.
bool isPrompt(const QString &text);
// Higher is a better title: high on the image, large text, a few words.
double score(const Block &block);
// Lines into blocks, in the order the blocks were started (top first).
std::vector<Block> group(const std::vector<RecognizedLine> &lines);
// The first block with the highest score; nullptr for none.
const Block *best(const std::vector<Block> &blocks);
// At most `limit` characters, cut at a word boundary when one lies late enough.
QString shorten(const QString &text, int limit);
// Collapses white space, trims separators and drops trailing stop words.
QString clean(const QString &text);
// The number of words: pieces between spaces, empty pieces not counted.
int wordCount(const QString &text);

// Text recognition reads window edges, icons and shadows as stray marks:
// "Users and Groups in the] @ “”". `withoutEdgeNoise` drops such
// marks from the ends (words with no letter or digit, and, while the brackets
// or quotes do not pair up, words holding one); `isNoise` is true for a title
// that still shows them: brackets or quotes that do not pair up, a run of
// quotes or symbols, a lone symbol between words, or letters in a minority.
QString withoutEdgeNoise(const QString &text);
bool isNoise(const QString &text);

// Whether a title read off the picture only repeats part of `whole`, the
// window's title known at the capture, as a tab or title bar shows it cut
// off or a letter misread ("Users and Groups in the D", "Jsers and Groups in
// the Debian System"): then the whole title says more.
bool isPartialReadOf(const QString &read, const QString &whole);

}  // namespace TitleHeuristics
