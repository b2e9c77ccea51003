#pragma once

// Tesseract's line recognizer walks its tensors with a small index class
// (batch, row, column and the flat offset `t`). Its methods are tiny but not
// inlined: every step of the first convolution moves the index nine times,
// and each move calls four of them through the library's own import slots
// (offset, bounds of three dimensions, validity). On a 1080p page that is a
// tenth of the instructions of the whole recognition.
//
// install() points those slots at stand-ins here that compute the same
// results in one call. It first checks, on a table of indexes of its own
// making, that each stand-in returns what the library's own method returns
// and leaves the index as that method leaves it; if any differs (another
// build of the library, another layout of its index), nothing is changed.
// All slots or none.
namespace StrideIndexing {

// Once per process; false when the stand-ins are not in use (then the
// library calls its own methods, as before).
bool install();

// The methods the stand-ins replace, by their symbols: validity, the last
// index of a dimension, whether an index is the last, the offset from the
// indices, a move along one dimension, and the next index.
inline constexpr int kMethods = 6;
inline constexpr const char *kSymbols[kMethods] = {
    "_ZNK9tesseract9StrideMap5Index7IsValidEv",
    "_ZNK9tesseract9StrideMap5Index13MaxIndexOfDimENS_14FlexDimensionsE",
    "_ZNK9tesseract9StrideMap5Index6IsLastENS_14FlexDimensionsE",
    "_ZN9tesseract9StrideMap5Index15SetTFromIndicesEv",
    "_ZN9tesseract9StrideMap5Index9AddOffsetEiNS_14FlexDimensionsE",
    "_ZN9tesseract9StrideMap5Index9IncrementEv",
};

}  // namespace StrideIndexing
