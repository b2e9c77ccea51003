#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// The post-capture service every still capture ends in: it records the image
// in the Capture Vault before anything else, then copies, shows the card or
// runs the post-capture action the settings name. Main thread only.
class QuickAccessService {
public:
    virtual ~QuickAccessService() = default;
    // `sourceTitle`: the title of the capture's source, taken right before
    // it; the record bears its kind's generic title without one.
    // `ownWindows`: where windows of ours were in the picture (its pixels);
    // the text that names the capture is not read there. `desktopPng`: the
    // PNG file the desktop gave the image in, kept as the capture's file
    // where it can be (empty: the image is encoded). `recorded` runs once
    // the capture's file is on disk (or could not be written), before the
    // card or the action follows.
    virtual void show(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle,
                      const QList<QRect> &ownWindows = {}, const QByteArray &desktopPng = {},
                      std::function<void()> recorded = {}) = 0;
};
