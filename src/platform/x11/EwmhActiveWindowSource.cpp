/*
 * Follows the active window by chaining asynchronous X replies. Once start() was called and the
 * connection is open, in either order, the atoms are interned and changes on the root window are
 * selected. Each change then runs through requestActiveWindow(), readWindow(), finishReading(),
 * the name queue and deliver(), which emits activated(). The facts live in m_windows, from which
 * window() answers without asking the server. The worker does not touch that map: it gets copies
 * and posts the name back to this object's thread.
 */
#include "platform/x11/EwmhActiveWindowSource.h"

#include <QGuiApplication>
#include <QWindow>

#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbAsyncReplies.h"
#include "support/AppLog.h"

#include "platform/desktop/DesktopAppNames.h"

#include <algorithm>
#include <tuple>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The protocol counts property lengths in units of four bytes, so 4096 bytes become 1024.
constexpr quint32 kMaxPropertyLongs = EwmhActiveWindowSource::kMaxPropertyBytes / 4;
// Closed windows whose facts are kept, for a source that was active earlier.
constexpr size_t kClosedWindowsKept = 32;

bool processAlive(qint64 pid) {
    // Signal 0 only probes. EPERM means the process exists but belongs to another user. Zero and
    // negative ids are ruled out first because kill() takes them as process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

// The facts of one window as its property replies arrive.
struct EwmhActiveWindowSource::Reading {
    quint32 window = 0;
    // Cleared when the first property request fails; finishReading() then reports window 0.
    bool exists = true;
    std::optional<qint64> pid;
    bool isDesktopSurface = false;
    std::optional<QString> netName;
    std::optional<QString> wmName;
    QString instance;
    QString wmClass;
};

// Only begins opening the connection; nothing is followed until connectionOpened() and start()
// have both run. Null names are replaced by a default object, so the lookups need no check.
EwmhActiveWindowSource::EwmhActiveWindowSource(const QByteArray &displayName, std::shared_ptr<DesktopAppNames> names,
                                               QObject *parent)
    : ActiveWindowSource(parent),
      m_opening(displayName),
      m_ownPid(::getpid()),
      m_names(names ? std::move(names) : std::make_shared<DesktopAppNames>()) {
    m_opening.whenOpened(this, [this] { connectionOpened(); });
}

void EwmhActiveWindowSource::connectionOpened() {
    const X11Connection &opened = m_opening.get();
    if (!opened.connection) {
        // m_connection and m_replies stay null on this path, so a later start() only sets its
        // flag.
        m_connectionError = opened.error;
        logg(LogArea::app, QStringLiteral("active window not followed — ") + m_connectionError);
        return;
    }
    m_connection = opened.connection;
    m_root = opened.screen->root;
    m_replies =
        std::make_unique<XcbAsyncReplies>(m_connection, [this](xcb_generic_event_t *event) { handleEvent(event); });
    // Whichever of this and start() comes second interns the atoms, so it happens once.
    if (m_started) internAtoms();
}

bool EwmhActiveWindowSource::isApplicationWindow(quint32 window) {
    for (const QWindow *own : QGuiApplication::allWindows()) {
        // handle() first: winId() would create a window that has none yet.
        if (own->handle() && own->winId() == window) return true;
    }
    return false;
}

EwmhActiveWindowSource::~EwmhActiveWindowSource() {
    // Its socket notifier goes before m_opening closes the connection.
    m_replies.reset();
}

void EwmhActiveWindowSource::start() {
    if (m_started) return;
    m_started = true;
    if (m_connection) internAtoms();
}

std::optional<ActiveWindow> EwmhActiveWindowSource::window(quint32 id) const {
    const auto it = m_windows.find(id);
    if (it == m_windows.end()) return std::nullopt;
    const ActiveWindow &info = it->second.info;
    // A closed window's application may live on in its other windows.
    if (!info.isOpen && !(info.pid && processAlive(*info.pid))) return std::nullopt;
    return info;
}

// ---------------------------------------------------------------------------
// Requests and replies, all asynchronous

void EwmhActiveWindowSource::getProperty(quint32 window, xcb_atom_t property, xcb_atom_t type, ReplyHandler handler) {
    // A longer value arrives cut to the limit, with bytes_after above zero in the reply.
    m_replies->getProperty(window, property, type, kMaxPropertyLongs, std::move(handler));
}

void EwmhActiveWindowSource::handleEvent(xcb_generic_event_t *event) {
    // The top bit marks events another client sent with SendEvent; masking it handles them like
    // the server's own.
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->window == m_root) {
                if (notify->atom == m_activeAtom && m_activeAtom != XCB_ATOM_NONE) requestActiveWindow();
            } else if (notify->atom == m_netNameAtom || notify->atom == XCB_ATOM_WM_NAME) {
                const auto it = m_windows.find(notify->window);
                if (it != m_windows.end() && it->second.info.isOpen) readTitle(notify->window);
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto *destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
            const auto it = m_windows.find(destroyed->window);
            if (it != m_windows.end()) {
                // The entry stays, so window() can still name the application while its process
                // runs.
                it->second.info.isOpen = false;
                it->second.info.title.reset();
                forgetOldClosedWindows();
            }
            break;
        }
        default:
            // Errors of requests on windows that went away, and other events.
            break;
    }
}

void EwmhActiveWindowSource::internAtoms() {
    struct Name {
        const char *text;
        xcb_atom_t *atom;
    };
    std::vector<Name> names = {{"_NET_ACTIVE_WINDOW", &m_activeAtom},
                               {"_NET_WM_PID", &m_pidAtom},
                               {"_NET_WM_NAME", &m_netNameAtom},
                               {"_NET_WM_WINDOW_TYPE", &m_typeAtom},
                               {"UTF8_STRING", &m_utf8Atom}};
    // The replies write through these pointers into the vector of m_windowTypes, so it must not
    // grow or shrink while requests are pending.
    for (EwmhWindowTypes::Type &type : m_windowTypes.types()) names.push_back({type.name, &type.atom});
    for (size_t i = 0; i < names.size(); ++i) {
        const Name name = names[i];
        // All 19 requests go out without waiting in between. The handler of the last one relies on
        // replies being handled in request order: by then the other atoms are filled in.
        const bool last = i + 1 == names.size();
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name.text)), name.text);
        m_replies->await(cookie.sequence, [this, name, last](void *reply) {
            *name.atom = reply ? static_cast<xcb_intern_atom_reply_t *>(reply)->atom : xcb_atom_t(XCB_ATOM_NONE);
            if (!last) return;
            // Changes of the active window arrive as property changes on the root.
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // Selected before the first read, so a change that happens in between still arrives as
            // an event and causes another read.
            xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
            requestActiveWindow();
        });
    }
}

void EwmhActiveWindowSource::requestActiveWindow() {
    getProperty(m_root, m_activeAtom, XCB_ATOM_WINDOW, [this](xcb_get_property_reply_t *reply) {
        const quint32 active = EwmhProperties::window(reply);
        if (active == 0) {
            // Through the lookup queue all the same, so changes stay in order.
            m_nameQueue.async([this] {
                QMetaObject::invokeMethod(
                    this, [this] { deliver(0, {}); }, Qt::QueuedConnection);
            });
            return;
        }
        readWindow(active);
    });
}

std::optional<QString> EwmhActiveWindowSource::titleFrom(xcb_get_property_reply_t *reply) const {
    return EwmhProperties::title(reply, m_utf8Atom);
}

void EwmhActiveWindowSource::readWindow(quint32 window) {
    if (!m_windows.count(window)) {
        // Title changes and the window's end, for as long as we know it.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // The server keeps event masks per client, so this selection on a connection of its own
        // leaves the window owner's mask alone.
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    // Shared by the five handlers below, which each fill in a part; it is freed when the last of
    // them is gone.
    auto reading = std::make_shared<Reading>();
    reading->window = window;
    getProperty(window, m_pidAtom, XCB_ATOM_CARDINAL, [reading](xcb_get_property_reply_t *reply) {
        if (!reply) {
            reading->exists = false;  // BadWindow: gone before we asked
            return;
        }
        reading->pid = EwmhProperties::cardinal(reply);
    });
    getProperty(window, m_typeAtom, XCB_ATOM_ATOM, [this, reading](xcb_get_property_reply_t *reply) {
        reading->isDesktopSurface = m_windowTypes.isDesktopSurface(reply);
    });
    getProperty(window, m_netNameAtom, m_utf8Atom,
                [this, reading](xcb_get_property_reply_t *reply) { reading->netName = titleFrom(reply); });
    getProperty(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY,
                [this, reading](xcb_get_property_reply_t *reply) { reading->wmName = titleFrom(reply); });
    // Has to stay the last request: its handler takes the four earlier replies as handled and
    // closes the reading.
    getProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, [this, reading](xcb_get_property_reply_t *reply) {
        std::tie(reading->instance, reading->wmClass) = EwmhProperties::wmClass(reply);
        finishReading(reading);
    });
}

void EwmhActiveWindowSource::finishReading(const std::shared_ptr<Reading> &reading) {
    const quint32 window = reading->exists ? reading->window : 0;
    if (window != 0) {
        // A window that becomes active again reuses its entry, which keeps the earlier appName
        // until the new lookup is delivered.
        Known &known = m_windows[window];
        known.info.window = window;
        known.info.pid = reading->pid;
        // By the window too: a process id read in another pid namespace
        // (a sandbox) or not set at all would not tell.
        known.info.isOwnProcess = (reading->pid && *reading->pid == m_ownPid) || isApplicationWindow(window);
        known.info.isDesktopSurface = reading->isDesktopSurface;
        known.info.title = reading->netName ? reading->netName : reading->wmName;
        known.info.isOpen = true;
        // A counter instead of a clock; forgetOldClosedWindows() uses it to drop the least
        // recently active windows first.
        known.lastActivation = ++m_activations;
    }
    // Window 0 takes this way too, with an empty name. Skipping the queue would let it overtake
    // the lookup of an earlier window and report the changes out of order.
    m_nameQueue.async(
        [this, names = m_names, window, instance = reading->instance, wmClass = reading->wmClass, pid = reading->pid] {
            const QString name = window != 0 ? names->nameFor(instance, wmClass, pid) : QString();
            // Back to this object's thread, where m_windows may be changed and the signal is
            // emitted.
            QMetaObject::invokeMethod(
                this, [this, window, name] { deliver(window, name); }, Qt::QueuedConnection);
        });
}

void EwmhActiveWindowSource::deliver(quint32 window, const QString &appName) {
    if (window != 0) {
        const auto it = m_windows.find(window);
        // The entry may have been dropped while the name was looked up. Otherwise the name is
        // stored before the signal, so a slot that calls window() already sees it.
        if (it != m_windows.end()) it->second.info.appName = appName;
        // The first one arrives a moment after start (its application's
        // name is looked up off the main thread); until then a capture has
        // no source to be named after.
        if (!m_firstDelivered) logg(LogArea::capture, QStringLiteral("active window followed"));
        m_firstDelivered = true;
    }
    Q_EMIT activated(window);
}

// A property event carries no value, so both names are read again. The second handler decides, as
// the first has filled in netName by then.
void EwmhActiveWindowSource::readTitle(quint32 window) {
    auto netName = std::make_shared<std::optional<QString>>();
    getProperty(window, m_netNameAtom, m_utf8Atom,
                [this, netName](xcb_get_property_reply_t *reply) { *netName = titleFrom(reply); });
    getProperty(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY,
                [this, window, netName](xcb_get_property_reply_t *reply) {
                    const auto it = m_windows.find(window);
                    // The window may have closed since the request; its title must then stay
                    // empty.
                    if (it == m_windows.end() || !it->second.info.isOpen) return;
                    it->second.info.title = *netName ? *netName : titleFrom(reply);
                });
}

void EwmhActiveWindowSource::forgetOldClosedWindows() {
    std::vector<std::pair<quint64, quint32>> closed;
    for (const auto &[id, known] : m_windows) {
        if (!known.info.isOpen) closed.emplace_back(known.lastActivation, id);
    }
    if (closed.size() <= kClosedWindowsKept) return;
    // Ordered by last activation, oldest first, with the window id breaking ties.
    std::sort(closed.begin(), closed.end());
    // With 34 closed windows, i + 32 < 34 holds for 0 and 1, so the two oldest go and 32 stay.
    // Open windows are not counted.
    for (size_t i = 0; i + kClosedWindowsKept < closed.size(); ++i) m_windows.erase(closed[i].second);
}
