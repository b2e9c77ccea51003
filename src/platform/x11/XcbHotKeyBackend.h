#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/x11/KeyRepeatFilter.h"
#include "platform/x11/X11ModifierMasks.h"
#include "platform/x11/X11OpeningConnection.h"

#include <QByteArray>
#include <QObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

// Global shortcuts as passive key grabs on the root window, made on an X
// connection of our own so they work whatever Qt platform plugin runs the
// windows. Each combination is grabbed once per key code that carries its
// symbol and once per NumLock/CapsLock state; every grab is a checked
// request, so a combination another client holds is refused at once.
// Key events are read in the main loop through a socket notifier.
//
// The connection, the key map and the modifier map are read on a thread of
// their own from the moment this is made (whenReady() says when they are
// there), so the launch does not wait for the server. A grab asked for
// before then waits for them, at most kOpeningWait.
class XcbHotKeyBackend : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kOpeningWait{10000};

    // `displayName` empty: $DISPLAY.
    explicit XcbHotKeyBackend(const QByteArray &displayName = {}, QObject *parent = nullptr,
                              std::chrono::milliseconds openingWait = kOpeningWait);
    ~XcbHotKeyBackend() override;  // releases every grab

    // Both wait for the opening, like a grab.
    bool isConnected();
    // Why there is no connection; empty when connected.
    QString connectionError();
    const X11ModifierMasks &modifierMasks() const { return m_masks; }

    void setPressHandler(PressHandler handler) override;
    HotKeyGrabResult grab(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void ungrab(quint32 id) override;
    void whenReady(std::function<void()> ready) override;

private:
    struct Grab {
        std::vector<quint8> keycodes;
        quint16 state = 0;  // significant modifier bits
    };

    struct Prepared;

    // Takes up the opened connection on the main thread; false while the
    // opening has not finished within the wait.
    bool finishOpening(std::chrono::milliseconds wait);
    void readEvents();
    void handleEvent(xcb_generic_event_t *event);
    void releaseGrab(const Grab &grab);
    // Events read from the socket while waiting for a reply are queued
    // inside xcb, where the socket notifier cannot see them.
    void scheduleQueuedEvents();

    std::shared_ptr<Prepared> m_prepared;  // written by the opening thread
    X11OpeningConnection m_opening;
    const std::chrono::milliseconds m_openingWait;
    bool m_opened = false;
    std::vector<std::function<void()>> m_ready;
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    xcb_key_symbols_t *m_keySymbols = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QString m_connectionError;
    X11ModifierMasks m_masks;
    KeyRepeatFilter m_repeat;
    std::map<quint32, Grab> m_grabs;
    PressHandler m_handler;
};
