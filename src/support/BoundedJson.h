#pragma once

#include "support/JsonAdapters.h"

#include <QByteArray>

#include <functional>
#include <string_view>

// JSON from outside the process (files, settings values, service replies)
// read with a bound on nesting and on size. The JSON library builds, copies
// and compares nested values recursively, so a small file of 50,000 "[" would
// exhaust the stack; every reader of such bytes goes through here, and a
// document nested deeper (or larger) than the bound reads as unreadable,
// never as a crash.
namespace BoundedJson {

// Arrays and objects inside each other, the outermost counting as 1. Real
// documents of this app stay below 10.
inline constexpr int kMaxDepth = 128;

// The largest document parse() reads. Readers with a tighter limit of their
// own (a reply body, a settings value) check it before.
inline constexpr size_t kMaxBytes = size_t(64) << 20;

// The deepest nesting of arrays and objects in `text`, counted from the
// brackets outside strings; stops (and returns limit + 1) once `limit` is
// passed. For valid JSON this is the document's depth; for anything else it
// is a bound the parser then refuses or not on its own.
int nestingDepth(std::string_view text, int limit = kMaxDepth);

// The JSON library's strict parse, refused (a discarded value) when the
// document is nested deeper than `maxDepth` or longer than `maxBytes`.
Json parse(std::string_view text, int maxDepth = kMaxDepth, size_t maxBytes = kMaxBytes);
inline Json parse(const QByteArray &bytes, int maxDepth = kMaxDepth) {
    return parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), maxDepth);
}

// Like parse(), but a value nested deeper than `maxDepth` is dropped from
// its array or object instead of refusing the whole document, so one damaged
// entry of a map costs that entry only. The library's parser keeps its own
// stack on the heap; nothing deep is ever built.
Json parseDroppingDeep(std::string_view text, int maxDepth = kMaxDepth, size_t maxBytes = kMaxBytes);

// The top-level elements of a JSON array, found by matching brackets and
// quotes without parsing, so each element of a damaged array can be parsed
// on its own: a syntax error in one element costs that element only.
struct ArrayScan {
    // The first byte (after white space and a UTF-8 byte-order mark) is "[".
    bool isArray = false;
    // The array closed and only white space follows: no byte was left over.
    bool closed = false;
};

// Calls `element` with the bytes of each element (white space trimmed) and
// whether it is nested deeper than `maxDepth` (the array counting as 1). An
// element cut off by the end of the bytes is not passed on.
ArrayScan forEachArrayElement(std::string_view text, const std::function<void(std::string_view, bool)> &element,
                              int maxDepth = kMaxDepth);

}  // namespace BoundedJson
