/*
 * Reports left button presses anywhere on the X screen to one handler, from raw XInput events read
 * on a private connection. The constructor leaves the extension query to the opening connection;
 * isAvailable() takes up the result once and ties the socket to the event loop. start() and stop()
 * switch the event selection on the root window, while readEvents() empties xcb's queue into
 * handle(), which filters the events and calls the handler.
 */
#include "platform/x11/X11ClickMonitor.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11InputTwo.h"
#include "support/AppLog.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xinput.h>

#include <cstdlib>

namespace {

constexpr quint32 kLeftButton = 1;

}  // namespace

X11ClickMonitor::X11ClickMonitor(const QByteArray &displayName, QObject *parent)
    : QObject(parent), m_opening(displayName, [this](const X11Connection &x11) {
          // Writes just m_opcode and m_error: both are declared before m_opening, so they are
          // constructed before it and outlive it.
          const std::optional<quint8> opcode = x11InputTwoOpcode(x11.connection, &m_error);
          if (opcode) m_opcode = *opcode;
      }) {}

X11ClickMonitor::~X11ClickMonitor() = default;

bool X11ClickMonitor::isAvailable() {
    // The first call settles the outcome; later ones only test the opcode, which stays 0 without a
    // usable XInput2.
    if (m_opened) return m_opcode != 0;
    m_opened = true;
    const X11Connection &x11 = m_opening.get();
    if (!x11.connection) {
        m_error = x11.error;
        logg(LogArea::recorder, QStringLiteral("click animations unavailable — %1").arg(m_error));
        return false;
    }
    // Stored before the opcode is tested, so pointer() can work even where XInput2 is missing.
    m_connection = x11.connection;
    m_root = x11.screen->root;
    if (!m_opcode) {
        logg(LogArea::recorder, QStringLiteral("click animations unavailable — %1").arg(m_error));
        return false;
    }
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ClickMonitor::readEvents);
    return true;
}

QString X11ClickMonitor::unavailableReason() {
    isAvailable();
    return m_error;
}

void X11ClickMonitor::select(bool raw) {
    X11RawButtonPressMask mask = x11RawButtonPressMask(raw);
    xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
    // No reply is awaited here, so without the flush the request could sit in xcb's buffer.
    xcb_flush(m_connection);
}

bool X11ClickMonitor::start(PressHandler onPress) {
    if (!isAvailable()) return false;
    m_onPress = std::move(onPress);
    // Starting again while running only swaps the handler, as the events are already selected.
    if (!m_running) select(true);
    m_running = true;
    return true;
}

void X11ClickMonitor::stop() {
    m_onPress = nullptr;
    if (!m_running) return;
    m_running = false;
    select(false);
}

std::optional<QPoint> X11ClickMonitor::pointer() {
    isAvailable();
    if (!m_connection || xcb_connection_has_error(m_connection)) return std::nullopt;
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    // Waiting for the reply may have read presses into xcb's own queue,
    // where the socket notifier cannot see them.
    QTimer::singleShot(0, this, &X11ClickMonitor::readEvents);
    if (!reply) return std::nullopt;
    const QPoint point(reply->root_x, reply->root_y);
    std::free(reply);
    return point;
}

void X11ClickMonitor::readEvents() {
    if (!m_connection) return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handle(event);
        std::free(event);
    }
    // A dead connection's socket stays readable and would wake the notifier without end.
    if (xcb_connection_has_error(m_connection) && m_notifier) m_notifier->setEnabled(false);
}

void X11ClickMonitor::handle(xcb_generic_event_t *event) {
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    // Events of different extensions share the generic type, so the opcode must match as well.
    if (generic->extension != m_opcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS) return;
    const auto *press = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
    // Presses already queued when stop() ran still arrive here and are dropped.
    if (press->detail != kLeftButton || !m_running || !m_onPress) return;
    // A copy: the handler may stop the monitor.
    const PressHandler handler = m_onPress;
    handler();
}
