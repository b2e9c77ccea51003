#pragma once

#include "platform/DisplayAccessProbe.h"
#include "platform/portal/PortalRequest.h"

// What a Wayland session lets this process do: the screen is readable when
// the desktop portal offers screenshots or screen casts (the portal itself
// asks the user where its desktop wants that); input can be posted when the
// portal offers remote desktop sessions with a pointer.
class PortalDisplayAccessProbe : public DisplayAccessProbe {
public:
    explicit PortalDisplayAccessProbe(PortalEndpoint endpoint = {}, int timeoutMs = 2000);

    Result screenReadable(const QByteArray &displayName) override;
    Result inputInjection(const QByteArray &displayName) override;

    // The version of `interface` the portal offers; 0 when it offers none.
    static uint interfaceVersion(const PortalEndpoint &endpoint, const QString &interface, int timeoutMs);

private:
    PortalEndpoint m_endpoint;
    int m_timeoutMs;
};
