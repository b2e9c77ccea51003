#pragma once

#include <QObject>

#include <functional>

class QuickAccessOverlayManager;
class ScreenshotManager;

// The full-display and area snips from start to end: the picture from the
// screenshot service, then the post-capture service (vault, clipboard, card
// or the chosen action). A cancelled or failed capture ends silently. The
// permission check and the capture source's note come before, from the
// command that calls these. Main thread only.
class StillCapture : public QObject {
    Q_OBJECT
public:
    StillCapture(ScreenshotManager &screenshots, QuickAccessOverlayManager &quickAccess, QObject *parent = nullptr);

    void fullSnip();
    // Returns at once; `handedOver` (optional) runs right after a chosen
    // area reached the post-capture service.
    void areaSnip(std::function<void()> handedOver = {});

private:
    ScreenshotManager &m_screenshots;
    QuickAccessOverlayManager &m_quickAccess;
};
