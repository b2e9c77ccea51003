#pragma once

#include "app/QuickAccessService.h"
#include "app/ScreenshotService.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/ScreenshotManager.h"

// The still-capture module as the capture commands reach it: the screenshot
// service and the post-capture service of src/capture.
class StillCaptureModules : public ScreenshotService, public QuickAccessService {
public:
    StillCaptureModules(ScreenshotManager &screenshots, QuickAccessOverlayManager &quickAccess)
        : m_screenshots(screenshots), m_quickAccess(quickAccess) {}

    // Where the desktop hands the picture over as a PNG, the vault writes
    // that file before the picture is decoded; the completion's show() of
    // the PNG takes the file over, else it goes with `ahead`.
    void captureFullDisplay(std::function<void(std::optional<QImage>, QByteArray)> completion) override {
        std::shared_ptr<CaptureScreenshotWriter::FileAhead> ahead;
        if (m_screenshots.grabsAskTheDesktop()) ahead = m_quickAccess.prepareFileAhead();
        ScreenGrabber::FileHandler write;
        if (ahead)
            write = [ahead](const ScreenGrabber::GrabFile &file) { ahead->write(file.png, file.pixels, file.ratio); };
        m_screenshots.captureFullDisplay(
            [completion = std::move(completion), ahead](std::optional<QImage> image, QByteArray png) {
                if (completion) completion(std::move(image), std::move(png));
            },
            std::move(write));
    }
    void capturePartial(std::function<void(std::optional<QImage>)> completion) override {
        m_screenshots.capturePartial(std::move(completion));
    }
    std::optional<QRect> lastSelectedArea() const override { return m_screenshots.lastSelectedArea(); }
    void imageFromClipboard(std::function<void(std::optional<QImage>)> completion) override {
        m_screenshots.imageFromClipboard(std::move(completion));
    }
    void show(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle,
              const QList<QRect> &ownWindows = {}, const QByteArray &desktopPng = {},
              std::function<void()> recorded = {}) override {
        m_quickAccess.show(image, isScrollSnip, sourceTitle, ownWindows, desktopPng, std::move(recorded));
    }

private:
    ScreenshotManager &m_screenshots;
    QuickAccessOverlayManager &m_quickAccess;
};
