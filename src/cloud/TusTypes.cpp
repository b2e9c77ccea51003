/*
 * Converts resume points to and from their stored JSON and builds the upload's errors. Each error
 * carries a domain and a number; `is` tells cases apart by this pair and not by the text, which is
 * meant for the user. The enum's values must therefore stay distinct within the domain.
 */
#include "cloud/TusTypes.h"

#include "support/BoundedJson.h"

QByteArray TusResumePoint::toJson() const {
    Json object = Json::object();
    object["uploadURL"] = uploadURL.toStdString();
    object["videoGuid"] = videoGuid.toStdString();
    object["claimToken"] = claimToken.toStdString();
    object["totalBytes"] = totalBytes;
    return QByteArray::fromStdString(object.dump());
}

// The values are not judged here: a zero or negative totalBytes gets through, and
// TusUploader::upload resumes only if it equals the file's size and the address is acceptable.
std::optional<TusResumePoint> TusResumePoint::fromJson(const QByteArray &json) {
    const Json object = BoundedJson::parse(json);
    if (!object.is_object()) return std::nullopt;
    const auto url = JsonAdapters::readString(object, "uploadURL");
    const auto guid = JsonAdapters::readString(object, "videoGuid");
    const auto token = JsonAdapters::readString(object, "claimToken");
    const auto total = object.find("totalBytes");
    // A fraction or a quoted number is refused rather than converted.
    if (!url || !guid || !token || total == object.end() || !total->is_number_integer()) return std::nullopt;
    return TusResumePoint{*url, *guid, *token, total->get<qint64>()};
}

namespace TusError {

namespace {
CloudError make(Case kind, QString description) {
    return CloudError{QString::fromLatin1(kDomain), int(kind), std::move(description)};
}
}  // namespace

// A 401 wins over `message`, which is then dropped. Status 403 without a message gives "Upload
// failed (HTTP 403)."
CloudError badStatus(int status, const QString &message) {
    if (status == 401) {
        return make(Case::badStatus, QStringLiteral("The upload authorisation expired. Retry from Capture Vault."));
    }
    if (!message.isEmpty()) return make(Case::badStatus, message);
    return make(Case::badStatus, QStringLiteral("Upload failed (HTTP %1).").arg(status));
}

CloudError offsetMismatch(qint64 expected, qint64 got) {
    return make(Case::offsetMismatch,
                QStringLiteral("Upload fell out of step (expected %1 bytes, service had %2).").arg(expected).arg(got));
}

CloudError cancelled() {
    return make(Case::cancelled, QStringLiteral("Upload cancelled."));
}

CloudError paused() {
    return make(Case::paused, QStringLiteral("Upload paused."));
}

CloudError missingLocation() {
    return make(Case::missingLocation, QStringLiteral("The video service did not return an upload location."));
}

CloudError fileUnreadable() {
    return make(Case::fileUnreadable, QStringLiteral("The recording could not be read from disk."));
}

CloudError tooSlow() {
    return make(Case::tooSlow, QStringLiteral("The connection became too slow and the upload stopped. "
                                              "Retry from Capture Vault to continue where it stopped."));
}

// The code alone is not enough: 1 is badStatus in this domain and the service's own message in
// DirectUploadError.
bool is(const CloudError &error, Case kind) {
    return error.domain == QLatin1String(kDomain) && error.code == int(kind);
}

}  // namespace TusError

namespace DirectUploadError {

CloudError server(const QString &message) {
    return CloudError{QString::fromLatin1(kDomain), 1, message};
}

CloudError malformedResponse() {
    return CloudError{QString::fromLatin1(kDomain), 2, QStringLiteral("Unexpected response from Quibra.")};
}

}  // namespace DirectUploadError

// paused is code 4 of "TusError"; cancelled, code 3, gives false.
bool isPausedUpload(const CloudError &error) {
    return TusError::is(error, TusError::Case::paused);
}
