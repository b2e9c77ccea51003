#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// A video upload that failed or was paused, kept so the vault can offer a
// retry. Stored as a JSON array under "failedVideoUploads"; `failedAt` is
// written as seconds since 1 January 2001 UTC.
//
// Two optional members follow the eight: "progress", the fraction on the
// host when the upload stopped (0 … 1), and "inProgress", true while the
// upload still runs. An upload is listed from its start, so a crash leaves
// it here to resume; the flag tells the next start that it was cut off.
struct FailedVideoUpload {
    FailedVideoUpload() = default;
    FailedVideoUpload(QUuid id, QString filePath, QString fileName, QString resolution, int fps, qint64 duration,
                      QString errorMessage, QDateTime failedAt, std::optional<double> progress = std::nullopt,
                      bool inProgress = false)
        : id(id),
          filePath(std::move(filePath)),
          fileName(std::move(fileName)),
          resolution(std::move(resolution)),
          fps(fps),
          duration(duration),
          errorMessage(std::move(errorMessage)),
          failedAt(std::move(failedAt)),
          progress(progress),
          inProgress(inProgress) {}

    QUuid id;
    QString filePath;
    QString fileName;
    QString resolution;
    int fps = 0;
    qint64 duration = 0;
    QString errorMessage;
    QDateTime failedAt;
    std::optional<double> progress;
    bool inProgress = false;

    bool operator==(const FailedVideoUpload &) const = default;

    // The messages kept for a transfer the user paused and for one the
    // application ended under (a crash, a power cut); any other message is
    // a failure's reason.
    static QString pausedMessage() { return QStringLiteral("Paused — resume any time."); }
    static QString interruptedMessage() { return QStringLiteral("Interrupted — resume any time."); }
    bool isPaused() const { return errorMessage == pausedMessage(); }
    bool isInterrupted() const { return inProgress || errorMessage == interruptedMessage(); }

    // A fraction in whole percent: halves away from zero, held to 0 … 100.
    static int percent(double fraction);

    // The array as JSON text.
    static QString encodeList(const std::vector<FailedVideoUpload> &list);
    // Element by element: an entry missing one of the eight keys or holding
    // a wrong type is skipped, the rest kept; text that is no array gives
    // an empty list.
    static std::vector<FailedVideoUpload> decodeList(const QString &text);
};
