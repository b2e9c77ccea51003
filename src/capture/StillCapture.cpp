/*
 * Passes a picture from the screenshot service to the post-capture service, in one go for the full
 * display and through a callback for an area.
 */
#include "capture/StillCapture.h"

#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"

#include <QPointer>

StillCapture::StillCapture(ScreenshotManager &screenshots, QuickAccessOverlayManager &quickAccess, QObject *parent)
    : QObject(parent), m_screenshots(screenshots), m_quickAccess(quickAccess) {}

void StillCapture::fullSnip() {
    if (const std::optional<QImage> image = m_screenshots.captureFullDisplay()) m_quickAccess.show(*image, false);
}

void StillCapture::areaSnip(std::function<void()> handedOver) {
    // A QPointer turns null when its object is destroyed, so an answer that comes too late is
    // dropped.
    QPointer<QuickAccessOverlayManager> quickAccess(&m_quickAccess);
    m_screenshots.capturePartial([quickAccess, handedOver = std::move(handedOver)](std::optional<QImage> image) {
        if (!image || !quickAccess) return;
        quickAccess->show(*image, false);
        if (handedOver) handedOver();
    });
}
