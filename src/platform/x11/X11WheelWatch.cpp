#include "platform/x11/X11WheelWatch.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11InputTwo.h"
#include "support/AppLog.h"
#include "support/LibraryLoadGate.h"

#include <xcb/xinput.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace {

bool isWheelButton(quint32 button) {
    return button >= 4 && button <= 7;
}

// Buttons 4 and 5 turn the wheel up and down, 6 and 7 tilt it sideways.
WheelWatch::Turn turnOf(quint32 button) {
    return button == 5 ? WheelWatch::Turn::down : button == 4 ? WheelWatch::Turn::up : WheelWatch::Turn::sideways;
}

}  // namespace

X11WheelWatch::X11WheelWatch(const QByteArray &displayName)
    : m_opening(displayName, [this](const X11Connection &x11) {
          const std::optional<quint8> opcode = x11InputTwoOpcode(x11.connection, &m_error);
          if (opcode) m_opcode = *opcode;
      }) {}

bool X11WheelWatch::isAvailable() {
    std::lock_guard lock(m_mutex);
    return openLocked();
}

QString X11WheelWatch::unavailableReason() {
    std::lock_guard lock(m_mutex);
    openLocked();
    return m_error;
}

bool X11WheelWatch::openLocked() {
    if (m_opened) return m_connection && m_wakeFd >= 0;
    m_opened = true;
    const X11Connection &x11 = m_opening.get();
    if (!x11.connection) m_error = x11.error;
    if (x11.connection && m_opcode) {
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0) m_error = QStringLiteral("no event descriptor for the reading thread");
    }
    if (!x11.connection || !m_opcode || m_wakeFd < 0) {
        logg(LogArea::capture, QStringLiteral("wheel not watched — %1").arg(m_error));
        return false;
    }
    m_connection = x11.connection;
    m_root = x11.screen->root;
    return true;
}

X11WheelWatch::~X11WheelWatch() {
    stop();
    // A start still handed to a loading thread is made now, then ended.
    LibraryLoadGate::shared().makeNow(this);
    std::lock_guard reader(m_readerMutex);
    if (m_reader.joinable()) {
        const quint64 one = 1;
        m_ending = true;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
        m_reader.join();
    }
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void X11WheelWatch::select(bool raw) {
    // Checked: once the server answers, it has taken the selection, and
    // every click from here on is reported (or none is).
    X11RawButtonPressMask mask = x11RawButtonPressMask(raw);
    std::free(xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, m_root, 1, &mask.head)));
}

bool X11WheelWatch::start(TurnHandler onTurn) {
    {
        std::lock_guard lock(m_mutex);
        if (!openLocked()) return false;
        const bool selected = bool(m_onTurn);
        m_onTurn = std::move(onTurn);
        if (!selected) select(true);
    }
    startReader();
    return true;
}

// The reading thread starts with the first watch, not with the app: an app
// that never scrolls by hand keeps no thread for it. Its start never waits
// behind one of our library loads: during one, the loading thread makes it
// (the selection is made already, so no click is lost meanwhile: they wait
// in the connection).
void X11WheelWatch::startReader() {
    {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_readerAsked, true)) return;
    }
    LibraryLoadGate::shared().startThread(
        [this] {
            std::lock_guard reader(m_readerMutex);
            m_reader = std::thread([this] { run(); });
        },
        this);
}

void X11WheelWatch::stop() {
    std::lock_guard lock(m_mutex);
    if (!m_onTurn) return;
    m_onTurn = nullptr;
    select(false);
}

// On the reading thread: waits for the server's events or the wake-up.
void X11WheelWatch::run() {
    pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) {
            quint64 count = 0;
            [[maybe_unused]] const auto read = ::read(m_wakeFd, &count, sizeof count);
            if (m_ending) return;
        }
        std::lock_guard lock(m_mutex);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            const bool press = (event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == m_opcode &&
                               generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
            const quint32 button =
                press ? reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event)->detail : 0;
            std::free(event);
            if (isWheelButton(button) && m_onTurn) m_onTurn(turnOf(button));
        }
        if (xcb_connection_has_error(m_connection)) return;
    }
}
