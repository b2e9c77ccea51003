#include "support/Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

qsizetype count(const QString &text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1) ++n;
    return n;
}

qsizetype offsetOf(const QString &text, qsizetype n) {
    if (n <= 0) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < n && (position = finder.toNextBoundary()) != -1) ++seen;
    return seen < n ? text.size() : position;
}

QString left(const QString &text, qsizetype n) {
    return text.left(offsetOf(text, n));
}

QString first(const QString &text) {
    return left(text, 1);
}

}  // namespace Graphemes
