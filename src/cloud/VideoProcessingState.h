#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How far the service has come with encoding one uploaded video.
struct VideoProcessingState {
    QString uniqueID;
    int encodeProgress = 0;
    bool isReady = false;
    bool hasFailed = false;
    bool isMissing = false;
    QDateTime firstSeen;
    int firstSeenProgress = 0;

    bool operator==(const VideoProcessingState &) const = default;

    // A linear estimate from the rate seen since the first report: only
    // below 100 %, with progress made and more than 5 s since that report.
    std::optional<double> secondsRemaining(const QDateTime &now) const;
    // "Link no longer works", "Processing failed", "Ready to watch", or
    // "Processing 40%" with " · " and the time left when there is an
    // estimate.
    QString summary(const QDateTime &now) const;
};
