#pragma once

#include "platform/ScreenGrabber.h"

#include <memory>

// A grab stream opened ahead of a take, while its countdown runs: a desktop's
// screen cast takes most of a second to start (asking the portal, then
// waiting for the compositor's first picture), which would otherwise be cut
// from the take's start.
struct PrimedStream {
    GrabTarget target;
    bool showCursor = false;
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<FrameStream> stream;  // null when it could not be opened (grabber's lastError())
};
