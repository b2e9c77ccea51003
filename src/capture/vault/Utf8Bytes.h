#pragma once

#include <QByteArray>

#include <cstdint>

// UTF-8 as JSON readers need it at the byte level. Any thread.
namespace Utf8Bytes {

// True when [p, end) is valid UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF), as the general JSON parser requires.
bool valid(const unsigned char *p, const unsigned char *end);
// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append(QByteArray &out, uint32_t cp);

}  // namespace Utf8Bytes
