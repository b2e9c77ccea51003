/*
 * Gets one picture of the whole desktop from the portal and cuts areas out of such pictures.
 * take() makes the request, reads the file the reply names and decodes it; each step that fails
 * returns at once with a null image and the error filled in. The two crop functions keep no state
 * and compare the same three things, so cropKeepsWhole() can tell beforehand what cropToArea()
 * will do.
 */
#include "platform/portal/PortalScreenshot.h"

#include "platform/portal/PortalImageFile.h"

#include <QUrl>

PortalScreenshot::Shot PortalScreenshot::take(const PortalEndpoint &endpoint, int timeoutMs,
                                              const std::function<void(const QByteArray &)> &beforeDecode) {
    using Status = PortalRequest::Reply::Status;
    const PortalRequest::Reply reply = PortalRequest::call(
        endpoint, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), {QString()},
        {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}}, timeoutMs);
    Shot shot;
    switch (reply.status) {
        case Status::answered:
            break;
        case Status::noPortal:
            shot.error = {GrabError::Code::noDisplay, 0, reply.cause};
            return shot;
        case Status::notOffered:
            shot.error = {GrabError::Code::notOffered, int(GrabError::Service::screenshots), reply.cause};
            return shot;
        case Status::timedOut:
            shot.error = {GrabError::Code::timedOut, 0, reply.cause};
            return shot;
        case Status::callFailed:
            shot.error = {GrabError::Code::failed, 0, reply.cause};
            return shot;
    }
    // An answered request can still be a no: only response 0 goes on to the file, and another
    // number travels in the error.
    if (reply.response != 0) {
        shot.error = {GrabError::Code::refused, int(reply.response),
                      QStringLiteral("the portal refused the screenshot (response %1)").arg(reply.response)};
        return shot;
    }
    const PortalImageFile::Result file =
        PortalImageFile::take(QUrl(reply.results.value(QStringLiteral("uri")).toString()),
                              PortalImageFile::defaultTemporaryFolders(), beforeDecode);
    if (file.image.isNull()) {
        shot.error = {GrabError::Code::failed, 0, file.cause};
        return shot;
    }
    shot.image = file.image.convertToFormat(QImage::Format_RGB32);
    shot.png = file.bytes;
    return shot;
}

bool PortalScreenshot::cropKeepsWhole(const QImage &desktop, const QRect &bounds, const QRect &area) {
    // Only the part of `area` inside `bounds` counts, so an area reaching past the desktop's edges
    // still keeps it whole.
    return !desktop.isNull() && desktop.size() == bounds.size() && area.intersected(bounds) == bounds;
}

QImage PortalScreenshot::cropToArea(const QImage &desktop, const QRect &bounds, const QRect &area) {
    const QRect wanted = area.intersected(bounds);
    if (desktop.isNull() || wanted.isEmpty()) return {};
    QImage scaled = desktop;
    // Scaling comes before the cut because `wanted` is measured in pixels of `bounds`: a 3840×2160
    // picture for 1920×1080 bounds is halved first. The cut then starts from the picture's own
    // corner, so with bounds beginning at x = 1920 an area at x = 2000 is cut at x = 80.
    if (desktop.size() != bounds.size())
        scaled = desktop.scaled(bounds.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The whole desktop (a full snip of the only monitor) needs no copy.
    const QImage part = wanted == bounds ? scaled : scaled.copy(wanted.translated(-bounds.topLeft()));
    QImage image = part.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}
