#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// The running video upload: what it sends, how far it got, and the start of
// the rate measurement (a resumed upload counts only the bytes of this
// attempt).
struct ActiveVideoUpload {
    QUuid id;
    QString filePath;
    QString fileName;
    double progress = 0;
    qint64 totalBytes = 0;
    QDateTime startedAt;
    double startedAtProgress = 0;

    bool operator==(const ActiveVideoUpload &) const = default;

    // Bytes per second since `startedAt`; only after 2 s and once bytes
    // moved.
    std::optional<double> bytesPerSecond(const QDateTime &now) const;
    std::optional<double> secondsRemaining(const QDateTime &now) const;
    // "4 MB/s · 50 MB left · about 2 min": the parts that apply, joined by
    // " · "; empty when none does.
    QString telemetry(const QDateTime &now) const;
};

namespace UploadTexts {

// How long is left, in words: "a few seconds" below 45 s, "about N min" up
// to 59 minutes, then "about an hour" below 1.6 hours and "about N hours"
// from there (rounded half away from zero).
QString timeLeft(double seconds);
// A byte count in decimal units as file sizes are shown: "950 bytes",
// "12 KB", "4 MB", "4.2 MB", "1.25 GB".
QString fileBytes(qint64 bytes);

}  // namespace UploadTexts
