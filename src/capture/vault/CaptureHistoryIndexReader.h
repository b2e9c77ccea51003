#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QByteArray>

#include <optional>
#include <vector>

// A fast reader for well-formed index files. It parses the JSON array of
// records in one pass straight into records (no intermediate document), with
// the same rules as CaptureHistoryRecord::fromJson: an element that is not a
// valid record gives nullopt in its slot.
//
// It handles only syntactically valid JSON and returns nullopt for anything
// else (syntax errors, invalid UTF-8, a byte-order mark, a repeated key in
// one record, numbers out of range, …); the caller then falls back to the
// general JSON parser, which also salvages damaged files. So the reader may
// refuse more than necessary, but never accepts anything differently.
namespace CaptureHistoryIndexReader {

std::optional<std::vector<std::optional<CaptureHistoryRecord>>> read(const QByteArray &bytes);

}  // namespace CaptureHistoryIndexReader
