#pragma once

#include "recording/overlays/WebcamBubbleView.h"
#include "platform/media/VideoDeviceProbe.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QSettings;
class WebcamFeed;

// The webcam bubble: a round, mirrored live picture of the chosen camera
// in a small floating window at the bottom-left of the primary screen,
// recorded with the screen. The camera runs only while the bubble shows.
// Main thread only.
class WebcamBubbleController : public QObject {
    Q_OBJECT
public:
    static inline const QString kDiameterKey = QStringLiteral("webcamBubbleDiameter");

    struct Services {
        QSettings &store;  // "webcamBubbleDiameter"
        WebcamFeed &feed;
        // The camera grant as probed; never prompts. Empty: granted.
        std::function<bool()> authorized;
        // Whether see-through windows are possible; empty: asks the display.
        std::function<bool()> compositing;
        // The primary screen's available area; empty: asks Qt.
        std::function<QRect()> available;
    };

    explicit WebcamBubbleController(Services services, QObject *parent = nullptr);
    ~WebcamBubbleController() override;

    // Shows the bubble with `camera` (or swaps the camera of the bubble on
    // screen, which keeps its size and place). Does nothing without the
    // camera grant.
    void show(const VideoDeviceProbe::CaptureDevice &camera);
    // Closes the bubble and lets the camera go.
    void hide();

    bool isVisible() const { return m_visible; }
    WebcamBubbleView *window() const { return m_window; }

    // The diameter a new bubble gets now.
    int diameter() const;

private:
    QRect availableArea() const;

    Services m_s;
    QPointer<WebcamBubbleView> m_window;
    bool m_visible = false;
};
