#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The running video upload: what it sends, how far it got, and the bytes of
// this attempt that its rate is measured on (a resumed upload counts only
// what it sent itself).
//
// Rate: the bytes sent over a sliding window of the last 20 s (the window's
// ceiling, so a rate that changes shows within 20 s), measured from the
// newest sample at least that old, else from the attempt's start; none
// until that span is more than 2 s long (its floor). Time left: the bytes
// left at that rate, and never less than the time no byte has moved (a
// pause in the transfer is not over yet). No bytes for 5 s is a stall: no
// rate, no time left, "stalled".
struct ActiveVideoUpload {
    static constexpr qint64 kWindowMs = 20000;
    static constexpr qint64 kMinSpanMs = 2000;
    static constexpr qint64 kStallMs = 5000;

    struct Sample {
        QDateTime at;
        qint64 bytes = 0;
        bool operator==(const Sample &) const = default;
    };

    ActiveVideoUpload() = default;
    ActiveVideoUpload(QUuid id, QString filePath, QString fileName, double progress, qint64 totalBytes,
                      QDateTime startedAt, double startedAtProgress)
        : id(id),
          filePath(std::move(filePath)),
          fileName(std::move(fileName)),
          progress(progress),
          totalBytes(totalBytes),
          startedAt(std::move(startedAt)),
          startedAtProgress(startedAtProgress) {}

    QUuid id;
    QString filePath;
    QString fileName;
    double progress = 0;  // the fraction on the host
    qint64 totalBytes = 0;
    QDateTime startedAt;
    double startedAtProgress = 0;
    // Bytes sent by this attempt, oldest first: the window and the one
    // sample before it.
    std::vector<Sample> samples;
    // When the byte count last grew (none before the first sample).
    std::optional<QDateTime> lastMovedAt;

    bool operator==(const ActiveVideoUpload &) const = default;

    // A new byte count of the file sent (the chunk in flight included).
    void noteBytes(const QDateTime &now, qint64 bytes);
    // Starts the measurement again at `now` from `fraction` (a resumed
    // upload's first report).
    void restartMeasurement(const QDateTime &now, double fraction);

    std::optional<double> bytesPerSecond(const QDateTime &now) const;
    std::optional<double> secondsRemaining(const QDateTime &now) const;
    bool isStalled(const QDateTime &now) const;
    qint64 bytesLeft() const;
    // "4 MB/s · 50 MB left · about 2 min", or "50 MB left · stalled": the
    // parts that apply, joined by " · "; empty when none does.
    QString telemetry(const QDateTime &now) const;
};

namespace UploadTexts {

// How long is left, in words: "a few seconds" up to 10 s, "about N sec" in
// fives below a minute, "about N min" up to 59 minutes, then "about an
// hour" below 1.6 hours and "about N hours" from there (rounded half away
// from zero).
QString timeLeft(double seconds);
// A byte count in decimal units as file sizes are shown: "950 bytes",
// "12 KB", "4 MB", "4.2 MB", "1.25 GB".
QString fileBytes(qint64 bytes);

}  // namespace UploadTexts
