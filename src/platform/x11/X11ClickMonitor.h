#pragma once

#include "platform/ClickSource.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

class QSocketNotifier;

// ClickSource over XInput2 raw button events on the root window, on an X
// connection of its own. Raw events are copies the server sends beside the
// normal delivery: nothing is grabbed, so clicks reach their target, and
// clicks into our own windows are seen too. Only the master devices are
// selected, so one press is reported once.
class X11ClickMonitor : public QObject, public ClickSource {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY.
    explicit X11ClickMonitor(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~X11ClickMonitor() override;

    // Whether the display has XInput 2.0 or later; why not otherwise.
    bool isAvailable() const { return m_opcode != 0; }
    QString unavailableReason() const { return m_error; }

    bool start(PressHandler onPress) override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    std::optional<QPoint> pointer() override;

private:
    void select(bool raw);
    void readEvents();
    void handle(xcb_generic_event_t *event);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    quint8 m_opcode = 0;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    PressHandler m_onPress;
    bool m_running = false;
};
