#pragma once

#include <QString>

// Text measured and cut the way a reader counts characters: by grapheme
// cluster, so an accented letter written as two code points or a flag made of
// two regional indicators counts as one and is never split in half.
namespace Graphemes {

// The number of user-perceived characters.
qsizetype count(const QString &text);
// The first `n` user-perceived characters (all of them when there are fewer).
QString left(const QString &text, qsizetype n);
// The code-unit offset at which the `n`-th user-perceived character starts;
// the text's length when it has `n` characters or fewer.
qsizetype offsetOf(const QString &text, qsizetype n);
// The first user-perceived character, or the empty text.
QString first(const QString &text);

}  // namespace Graphemes
