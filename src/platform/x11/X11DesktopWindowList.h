#pragma once

#include "platform/DesktopWindowList.h"

#include <QByteArray>

#include <memory>

class DesktopAppNames;

// Monitors through RandR and windows from the EWMH client list. Opens its
// own X connection per question, so the main and a discovery thread never
// share one.
class X11DesktopWindowList : public DesktopWindowList {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11DesktopWindowList(QByteArray displayName = {});
    ~X11DesktopWindowList() override;

    MonitorList monitors() override;
    QList<ClientWindow> windows() override;

private:
    QByteArray m_displayName;
    std::unique_ptr<DesktopAppNames> m_names;  // used by one thread at a time
};
