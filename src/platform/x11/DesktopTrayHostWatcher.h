#pragma once

#include "platform/x11/TrayHostWatcher.h"

class QDBusServiceWatcher;

// Watches both kinds of tray a Linux desktop may have: the XEmbed system tray
// (the _NET_SYSTEM_TRAY_Sn selection, announced by a MANAGER message that
// Qt's X11 layer reports) and the StatusNotifierItem watcher on the session
// bus with the hosts it registers.
class DesktopTrayHostWatcher : public TrayHostWatcher {
    Q_OBJECT
public:
    explicit DesktopTrayHostWatcher(QObject *parent = nullptr);

    bool hostPresent() const override;
    bool xembedTrayPresent() const;
    bool statusNotifierHostPresent() const;

private:
    QDBusServiceWatcher *m_watcher = nullptr;
};
