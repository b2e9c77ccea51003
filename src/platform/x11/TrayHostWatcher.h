#pragma once

#include <QObject>

// Whether the desktop has a tray that can show the application's icon, and
// when that changes: a tray panel started or quit, a StatusNotifierItem host
// came or went. Many desktops have none (stock GNOME, bare window managers).
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayHostWatcher() override = default;

    // A tray host is there now: an XEmbed system tray of the X screen or a
    // registered StatusNotifierItem host.
    virtual bool hostPresent() const = 0;

Q_SIGNALS:
    // A tray host appeared or went away (check `hostPresent`).
    void changed();
};
