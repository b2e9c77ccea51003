#pragma once

#include <QString>

// Comparing a text read off the screen by recognition with a text we know,
// where recognition drops spaces and punctuation and misreads a letter here
// and there. Pure functions.
namespace LooseTextMatch {

// Lower-case letters (and digits, unless `withDigits` is false) of `text`,
// nothing else.
QString letters(const QString &text, bool withDigits = true);
// The fewest characters changed, added or dropped to turn `read` into some
// run of `text` (any start and end, the whole text included).
int editsToSomeRun(const QString &read, const QString &text);
// The same into the start of `text` (any length, the whole text included).
int editsToStart(const QString &read, const QString &text);
// `read` lies within `text` with at most one character in five wrong (one
// for short reads), compared as letters().
bool isWithin(const QString &read, const QString &text);

}  // namespace LooseTextMatch
