#pragma once

#include <QRegularExpression>
#include <QString>

// The milliseconds since the snip's start that `pattern`'s first capture
// holds in an automatic Scroll Snip's log; negative when no line matches.
inline double autoScrollLoggedMs(const QString &logText, const QString &pattern) {
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(logText);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Seconds an automatic Scroll Snip spent scrolling, as its log tells: from
// its first frame (the desktop's dialogs answered, the pointer parked) to
// its last, or with `fromFirstClick`, from the clicks a remote desktop's run
// sends before its first frame so the page takes the run's own, where it
// sends them. Negative when the log holds neither line.
inline double autoScrollSeconds(const QString &logText, bool fromFirstClick = true) {
    double first = fromFirstClick ? autoScrollLoggedMs(logText, QStringLiteral("\\(clicks from (\\d+)ms\\)")) : -1;
    if (first < 0) first = autoScrollLoggedMs(logText, QStringLiteral("first frame at (\\d+)ms"));
    const double done = autoScrollLoggedMs(logText, QStringLiteral("auto capture done — \\d+ frames in (\\d+)ms"));
    if (first < 0 || done < 0) return -1;
    return (done - first) / 1000.0;
}
