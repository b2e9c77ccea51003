#pragma once

#include <QRegularExpression>
#include <QString>

#include <array>

// The notes the recording bar shows under its timer. On X11 a screen grab
// can't leave one window out, so the bar is in the recordings of the screen
// it sits on; the vault's naming of a video skips these texts (and the
// timer) so a take is not titled after the bar.
namespace RecordingBarNotes {

inline QString paused() {
    return QStringLiteral("Paused — nothing is being recorded");
}
inline QString included() {
    return QStringLiteral("Included in the recording");
}
inline QString notIncluded() {
    return QStringLiteral("Not included in the recording");
}

// Whether a line read off a frame is the bar's: one of its notes (alone or
// beside the timer, as recognition may join them) or the timer itself.
inline bool isBarText(const QString &line) {
    const QString text = line.simplified();
    for (const QString &note : {paused(), included(), notIncluded()}) {
        if (text.contains(note, Qt::CaseInsensitive)) return true;
    }
    static const QRegularExpression timer(QStringLiteral("^\\d{2,}:\\d{2}$"));
    return timer.match(text).hasMatch();
}

}  // namespace RecordingBarNotes
