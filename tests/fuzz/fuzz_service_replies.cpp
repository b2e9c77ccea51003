// Replies of the web service as the upload side reads them: the snip upload,
// the metadata forms, video upload begin and complete, and the video status.
// The first byte picks the HTTP status; every reader sees the rest.

#include "FuzzTarget.h"

#include "cloud/DirectUploadReply.h"
#include "cloud/ServiceReply.h"
#include "cloud/VideoProcessingMonitor.h"
#include "core/ServiceConfig.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static const int statuses[] = {200, 201, 204, 400, 401, 403, 404, 500};
    const int status = statuses[data[0] % 8];
    const QByteArray body = Fuzz::bytes(data + 1, size - 1);
    static const QUrl base(QStringLiteral("https://quibra.example"));

    const ServiceReply::SnipOutcome snip = ServiceReply::parseSnip(body, status, base);
    Fuzz::require(snip.link.has_value() || !snip.error.description.isEmpty(), "a failed snip reply without a reason");
    if (snip.link) Fuzz::require(ServiceReply::isAcceptableLink(*snip.link), "an unacceptable link was accepted");
    ServiceReply::parseForm(body);

    const auto object = DirectUploadReply::parseObject(body);
    if (object.ok()) {
        const auto grant = DirectUploadReply::grantFrom(*object.value);
        if (grant.ok()) Fuzz::require(ServiceConfig::isAllowedURL(grant.value->endpoint), "a grant to a refused host");
        const auto link = DirectUploadReply::videoLinkFrom(*object.value);
        if (link.ok()) Fuzz::require(ServiceReply::isAcceptableLink(*link.value), "an unacceptable video link");
    }

    if (const auto report = VideoProcessingMonitor::parseStatusReply(status, body))
        Fuzz::require(!report->missing || status == 404, "a video reported gone without a 404");
    return 0;
}
