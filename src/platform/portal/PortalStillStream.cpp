/*
 * Makes each frame from a new screenshot, cut by the grabber.
 */
#include "platform/portal/PortalStillStream.h"

#include "platform/portal/PortalScreenGrabber.h"

QImage PortalStillStream::grabFrame() {
    m_frame = m_grabber.grabArea(m_area, m_error);
    return m_frame;
}
