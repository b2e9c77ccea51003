#pragma once

#include <QRegularExpression>
#include <QString>

// Seconds an automatic Scroll Snip spent scrolling, as its log tells: from
// its first frame (the desktop's dialogs answered, the pointer parked) to its
// last. Negative when the log holds neither line.
inline double autoScrollSeconds(const QString &logText) {
    const QRegularExpressionMatch first = QRegularExpression(QStringLiteral("first frame at (\\d+)ms")).match(logText);
    const QRegularExpressionMatch done =
        QRegularExpression(QStringLiteral("auto capture done — \\d+ frames in (\\d+)ms")).match(logText);
    if (!first.hasMatch() || !done.hasMatch()) return -1;
    return (done.captured(1).toDouble() - first.captured(1).toDouble()) / 1000.0;
}
