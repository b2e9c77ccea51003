#include "cloud/VideoProcessingState.h"

#include "cloud/ActiveVideoUpload.h"

std::optional<double> VideoProcessingState::secondsRemaining(const QDateTime &now) const {
    const double elapsed = double(firstSeen.msecsTo(now)) / 1000.0;
    if (encodeProgress >= 100 || encodeProgress <= firstSeenProgress || elapsed <= 5) return std::nullopt;
    return double(100 - encodeProgress) * (elapsed / double(encodeProgress - firstSeenProgress));
}

QString VideoProcessingState::summary(const QDateTime &now) const {
    if (isMissing) return QStringLiteral("Link no longer works");
    if (hasFailed) return QStringLiteral("Processing failed");
    if (isReady) return QStringLiteral("Ready to watch");
    QString text = QStringLiteral("Processing %1%").arg(encodeProgress);
    // The same wording as the upload's time left, which has an hours form:
    // a day-long estimate never reads "about an hour".
    if (const auto seconds = secondsRemaining(now)) text += QStringLiteral(" · ") + UploadTexts::timeLeft(*seconds);
    return text;
}
