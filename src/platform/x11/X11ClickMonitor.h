#pragma once

#include "platform/ClickSource.h"
#include "platform/x11/X11OpeningConnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

class QSocketNotifier;

// ClickSource over XInput2 raw button events on the root window, on an X
// connection of its own. Raw events are copies the server sends beside the
// normal delivery: nothing is grabbed, so clicks reach their target, and
// clicks into our own windows are seen too. Only the master devices are
// selected, so one press is reported once. The connection opens on a
// thread of its own as the monitor is made (at launch) and is taken up with
// the first use.
class X11ClickMonitor : public QObject, public ClickSource {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY.
    explicit X11ClickMonitor(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11ClickMonitor() override;

    // Whether the display has XInput 2.0 or later; why not otherwise. The
    // first use waits for the connection, which opens off this thread.
    bool isAvailable();
    QString unavailableReason();

    bool start(PressHandler onPress) override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    std::optional<QPoint> pointer() override;

private:
    void select(bool raw);
    void readEvents();
    void handle(xcb_generic_event_t *event);

    // Set by the opening thread, read after m_opening.get().
    quint8 m_opcode = 0;
    QString m_error;
    X11OpeningConnection m_opening;
    bool m_opened = false;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    QSocketNotifier *m_notifier = nullptr;
    PressHandler m_onPress;
    bool m_running = false;
};
