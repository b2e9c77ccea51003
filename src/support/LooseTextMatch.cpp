#include "support/LooseTextMatch.h"

#include <algorithm>
#include <vector>

namespace LooseTextMatch {

QString letters(const QString &text, bool withDigits) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isLetter() || (withDigits && c.isDigit())) out.append(c.toLower());
    }
    return out;
}

namespace {

// Edit distance from `read` to a piece of `text` that ends anywhere and
// starts anywhere (`freeStart`) or at its first character.
int edits(const QString &read, const QString &text, bool freeStart) {
    std::vector<int> previous(text.size() + 1);
    std::vector<int> current(text.size() + 1);
    for (qsizetype j = 0; j <= text.size(); ++j) previous[j] = freeStart ? 0 : int(j);
    for (qsizetype i = 1; i <= read.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= text.size(); ++j) {
            const int change = previous[j - 1] + (read[i - 1] == text[j - 1] ? 0 : 1);
            current[j] = std::min({change, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    return *std::min_element(previous.begin(), previous.end());
}

}  // namespace

int editsToSomeRun(const QString &read, const QString &text) {
    return edits(read, text, true);
}

int editsToStart(const QString &read, const QString &text) {
    return edits(read, text, false);
}

bool isWithin(const QString &read, const QString &text) {
    const QString a = letters(read);
    const QString b = letters(text);
    if (a.isEmpty()) return false;
    if (b.contains(a)) return true;
    return editsToSomeRun(a, b) <= std::max<qsizetype>(1, a.size() / 5);
}

}  // namespace LooseTextMatch
