#pragma once

#include <QImage>

// The post-capture service every still capture ends in: it records the image
// in the Capture Vault before anything else, then copies, shows the card or
// runs the post-capture action the settings name. Main thread only.
class QuickAccessService {
public:
    virtual ~QuickAccessService() = default;
    virtual void show(const QImage &image, bool isScrollSnip) = 0;
};
