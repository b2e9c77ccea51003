/*
 * Recognises the recording bar's own texts: the timer and Stop button must match as a whole, the
 * notes loosely by their letters.
 */
#include "core/RecordingBarNotes.h"

#include "support/LooseTextMatch.h"

#include <QRegularExpression>

#include <algorithm>

bool RecordingBarNotes::isBarText(const QString &line) {
    const QString text = line.simplified();
    // Minutes may have more than two digits: "100:05" matches, "1:05" doesn't.
    static const QRegularExpression timer(QStringLiteral("^\\d{2,}:\\d{2}$"));
    if (timer.match(text).hasMatch() || text.compare(QLatin1String("Stop"), Qt::CaseInsensitive) == 0) return true;
    // Shorter readings are too likely to be someone else's words.
    constexpr int kShortest = 12;
    const QString read = LooseTextMatch::letters(text, false);
    if (read.size() < kShortest) return false;
    for (const QString &note : {paused(), included(), notIncluded(), waitingForDesktop()}) {
        const QString letters = LooseTextMatch::letters(note, false);
        if (read.contains(letters)) return true;
        // The allowance grows with the reading: 19 letters allow 3 edits.
        if (LooseTextMatch::editsToStart(read, letters) <= std::max<qsizetype>(1, read.size() / 5)) return true;
    }
    return false;
}
