#pragma once

#include "cloud/CloudError.h"

#include <QString>
#include <QUrl>

#include <optional>

// The upload grant the web service hands out for one video: the four values
// the video host checks on every request, where to create the upload, and
// the service's token for the video (never sent to the host).
struct TusAuthorization {
    QString videoGuid;
    QString libraryId;
    QUrl endpoint;
    QString signature;
    qint64 expire = 0;
    QString claimToken;

    bool operator==(const TusAuthorization &) const = default;
};

// Where an upload can continue: the upload resource at the host and the
// grant it was created under. Stored per file by the direct video upload.
struct TusResumePoint {
    QString uploadURL;
    QString videoGuid;
    QString claimToken;
    qint64 totalBytes = 0;

    bool operator==(const TusResumePoint &) const = default;

    // {"uploadURL", "videoGuid", "claimToken", "totalBytes"}, compact.
    QByteArray toJson() const;
    // All four members are required with their exact types.
    static std::optional<TusResumePoint> fromJson(const QByteArray &json);
};

// The tus client's own failures, as CloudErrors of the domain "TusError"
// (the code is the case) with their user-readable descriptions.
namespace TusError {

inline constexpr const char *kDomain = "TusError";
enum class Case { badStatus = 1, offsetMismatch, cancelled, paused, missingLocation, fileUnreadable, tooSlow };

// 401: the expired-grant text; else `message`, else "Upload failed (HTTP
// <status>)."; status 0 is "no HTTP answer" and needs a message.
CloudError badStatus(int status, const QString &message = {});
CloudError offsetMismatch(qint64 expected, qint64 got);
CloudError cancelled();
CloudError paused();
CloudError missingLocation();
CloudError fileUnreadable();
// A request ended by the progress deadline (bytes trickling, not flowing).
CloudError tooSlow();

bool is(const CloudError &error, Case kind);

}  // namespace TusError

// The service's failures in the direct upload: "DirectUploadError" 1 is the
// service's own message, 2 a reply we cannot use.
namespace DirectUploadError {

inline constexpr const char *kDomain = "DirectUploadError";
CloudError server(const QString &message);
CloudError malformedResponse();

}  // namespace DirectUploadError

// True exactly for the tus client's pause: callers show a pause, not a
// failure.
bool isPausedUpload(const CloudError &error);
