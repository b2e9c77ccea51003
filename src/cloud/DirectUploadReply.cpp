#include "cloud/DirectUploadReply.h"

#include "cloud/ServiceReply.h"
#include "core/ServiceConfig.h"
#include "support/BoundedJson.h"

namespace DirectUploadReply {

CloudResult<Json> parseObject(const QByteArray &body) {
    if (body.isEmpty()) return CloudResult<Json>::failure(DirectUploadError::malformedResponse());
    Json object = BoundedJson::parse(body);
    if (!object.is_object()) return CloudResult<Json>::failure(DirectUploadError::malformedResponse());
    const auto status = JsonAdapters::readString(object, "status");
    if (status && *status == QLatin1String("error")) {
        const auto message = JsonAdapters::readString(object, "message");
        return CloudResult<Json>::failure(
            DirectUploadError::server(message ? *message : QStringLiteral("Upload failed.")));
    }
    return CloudResult<Json>::success(std::move(object));
}

CloudResult<TusAuthorization> grantFrom(const Json &object) {
    const auto fail = [] { return CloudResult<TusAuthorization>::failure(DirectUploadError::malformedResponse()); };
    TusAuthorization grant;
    const auto guid = JsonAdapters::readString(object, "video_guid");
    if (!guid) return fail();
    const auto library = JsonAdapters::readString(object, "library_id");
    if (!library) return fail();
    const auto endpoint = JsonAdapters::readString(object, "tus_endpoint");
    if (!endpoint) return fail();
    const QUrl url(*endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty() || !ServiceConfig::isAllowedURL(url)) {
        return fail();
    }
    const auto signature = JsonAdapters::readString(object, "authorization_signature");
    if (!signature) return fail();
    const auto token = JsonAdapters::readString(object, "claim_token");
    if (!token) return fail();
    grant.videoGuid = *guid;
    grant.libraryId = *library;
    grant.endpoint = url;
    grant.signature = *signature;
    grant.claimToken = *token;
    const auto expire = object.find("authorization_expire");
    if (expire != object.end()) {
        if (expire->is_number_integer()) {
            grant.expire = expire->get<qint64>();
        } else if (expire->is_string()) {
            bool ok = false;
            const qint64 value = JsonAdapters::toQString(expire->get<std::string>()).trimmed().toLongLong(&ok);
            grant.expire = ok ? value : 0;
        }
    }
    return CloudResult<TusAuthorization>::success(grant);
}

CloudResult<QString> videoLinkFrom(const Json &object) {
    const auto link = JsonAdapters::readString(object, "video_url");
    if (!link || !ServiceReply::isAcceptableLink(*link)) {
        return CloudResult<QString>::failure(DirectUploadError::malformedResponse());
    }
    return CloudResult<QString>::success(*link);
}

}  // namespace DirectUploadReply
