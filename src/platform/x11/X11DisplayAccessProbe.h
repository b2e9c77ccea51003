#pragma once

#include "platform/DisplayAccessProbe.h"

// On X11 any client that can connect may read the root window and, with the
// XTEST extension, post input.
class X11DisplayAccessProbe : public DisplayAccessProbe {
public:
    Result screenReadable(const QByteArray &displayName) override;
    Result inputInjection(const QByteArray &displayName) override;
};
