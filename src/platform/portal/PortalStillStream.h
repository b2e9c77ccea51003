#pragma once

#include "platform/ScreenGrabber.h"

#include <QRect>

class PortalScreenGrabber;

// Frames of an area as screenshots through the portal, one per frame: for
// the few pictures of an area selection, where no screen cast runs.
class PortalStillStream : public FrameStream {
public:
    PortalStillStream(PortalScreenGrabber &grabber, const QRect &area) : m_grabber(grabber), m_area(area) {}

    QImage grabFrame() override;
    GrabError lastError() const override { return m_error; }
    bool retarget(const QRect &area) override {
        m_area = area;
        return true;
    }

private:
    PortalScreenGrabber &m_grabber;
    QRect m_area;
    QImage m_frame;
    GrabError m_error;
};
