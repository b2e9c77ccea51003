#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QByteArray>

#include <optional>
#include <vector>

// What reading "history.json" gave. The reader decodes element by element so
// one bad record never costs the others.
struct CaptureHistoryIndexDecode {
    std::vector<CaptureHistoryRecord> records;
    // The bytes held a JSON array (possibly cut short, see `truncated`).
    bool isArray = false;
    // The array ended early or broke off in a syntax error; the elements
    // complete before that point were read.
    bool truncated = false;
    // Elements that are not valid records (wrong types, missing keys, …).
    int skipped = 0;
    // Later elements whose id or file path an earlier element already has.
    int duplicates = 0;

    // True when every byte of the file is represented in `records`; anything
    // else means a save would lose data that is still on disk.
    bool isComplete() const { return isArray && !truncated && skipped == 0 && duplicates == 0; }
};

namespace CaptureHistoryIndex {

// Decodes the index. Never fails as a whole: an unreadable file gives an
// empty list with `isArray` false.
CaptureHistoryIndexDecode decode(const QByteArray &bytes);

// The same without the fast reader for well-formed files (tests compare the
// two).
CaptureHistoryIndexDecode decodeWithGeneralParser(const QByteArray &bytes);

// Compact JSON array of the records in order; nullopt only if a value cannot
// be written (a non-finite number).
std::optional<QByteArray> encode(const std::vector<CaptureHistoryRecord> &records);
// The same text produced through the JSON library's document (tests compare
// the two).
std::optional<QByteArray> encodeWithGeneralWriter(const std::vector<CaptureHistoryRecord> &records);

}  // namespace CaptureHistoryIndex
