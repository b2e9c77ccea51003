#include "support/LooseTextMatch.h"

#include <algorithm>
#include <vector>

namespace LooseTextMatch {

QString letters(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isLetterOrNumber()) out.append(c.toLower());
    }
    return out;
}

int editsToSomeRun(const QString &read, const QString &text) {
    // Edit distance with a free start and end in `text`.
    std::vector<int> previous(text.size() + 1, 0);
    std::vector<int> current(text.size() + 1);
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

bool isWithin(const QString &read, const QString &text) {
    const QString a = letters(read);
    const QString b = letters(text);
    if (a.isEmpty()) return false;
    if (b.contains(a)) return true;
    return editsToSomeRun(a, b) <= std::max<qsizetype>(1, a.size() / 5);
}

}  // namespace LooseTextMatch
