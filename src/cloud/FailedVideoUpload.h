#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <vector>

// A video upload that failed or was paused, kept so the vault can offer a
// retry. Stored as a JSON array under "failedVideoUploads"; `failedAt` is
// written as seconds since 1 January 2001 UTC.
struct FailedVideoUpload {
    QUuid id;
    QString filePath;
    QString fileName;
    QString resolution;
    int fps = 0;
    qint64 duration = 0;
    QString errorMessage;
    QDateTime failedAt;

    bool operator==(const FailedVideoUpload &) const = default;

    // The array as JSON text.
    static QString encodeList(const std::vector<FailedVideoUpload> &list);
    // Element by element: an entry missing one of the eight keys or holding
    // a wrong type is skipped, the rest kept; text that is no array gives
    // an empty list.
    static std::vector<FailedVideoUpload> decodeList(const QString &text);
};
