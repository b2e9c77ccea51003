#include "core/RecordingBarNotes.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// Lower-case letters only: recognition's spaces, joins and punctuation
// don't count.
QString barNoteLetters(const QString &text) {
    QString letters;
    letters.reserve(text.size());
    for (const QChar c : text) {
        if (c.isLetter()) letters.append(c.toLower());
    }
    return letters;
}

// The fewest letters changed, added or dropped to turn `read` into the
// start of `note` (any start, the whole note included).
int editsToNoteStart(const QString &read, const QString &note) {
    std::vector<int> previous(note.size() + 1);
    std::vector<int> current(note.size() + 1);
    for (qsizetype j = 0; j <= note.size(); ++j) previous[j] = int(j);
    for (qsizetype i = 1; i <= read.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= note.size(); ++j) {
            const int change = previous[j - 1] + (read[i - 1] == note[j - 1] ? 0 : 1);
            current[j] = std::min({change, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    return *std::min_element(previous.begin(), previous.end());
}

}  // namespace

bool RecordingBarNotes::isBarText(const QString &line) {
    const QString text = line.simplified();
    static const QRegularExpression timer(QStringLiteral("^\\d{2,}:\\d{2}$"));
    if (timer.match(text).hasMatch() || text.compare(QLatin1String("Stop"), Qt::CaseInsensitive) == 0) return true;
    // Shorter readings are too likely to be someone else's words.
    constexpr int kShortest = 12;
    const QString read = barNoteLetters(text);
    if (read.size() < kShortest) return false;
    for (const QString &note : {paused(), included(), notIncluded(), waitingForDesktop()}) {
        const QString letters = barNoteLetters(note);
        if (read.contains(letters)) return true;
        if (editsToNoteStart(read, letters) <= std::max<qsizetype>(1, read.size() / 5)) return true;
    }
    return false;
}
