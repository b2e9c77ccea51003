/*
 * Fetches clipboard data over an X connection of its own, with an unmapped window as the
 * requestor. The constructor connects and interns the atoms; read() then sends a conversion
 * request and polls for events until the data is complete, the owner refuses or time runs out. The
 * owner's answer arrives in a property of that window, which take() reads and deletes. In an
 * incremental transfer each deletion tells the owner to send the next piece.
 */
#pragma once

#include <xcb/xcb.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <optional>

// Reads the X clipboard the way another application pastes: asks the owner
// to convert CLIPBOARD to a target and collects the answer (in pieces when
// the owner sends it incrementally). The Qt event loop keeps running while
// it waits, so the owner may be this very process.
class XcbClipboardReader {
public:
    XcbClipboardReader() {
        m_connection = xcb_connect(nullptr, nullptr);
        // m_window stays 0 after a failed connection, which makes read() return nullopt at once.
        if (xcb_connection_has_error(m_connection)) return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // Later pieces of an incremental transfer are announced only by property changes, so the
        // window has to select them.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        m_clipboard = atom("CLIPBOARD");
        m_incr = atom("INCR");
        m_property = atom("QUIBRA_TEST_PASTE");
    }
    // Needed after a failed connection too, since xcb still hands back an object to free. The
    // server destroys the window when the connection closes.
    ~XcbClipboardReader() { xcb_disconnect(m_connection); }
    XcbClipboardReader(const XcbClipboardReader &) = delete;
    XcbClipboardReader &operator=(const XcbClipboardReader &) = delete;

    // The clipboard's data as `target` ("image/png", "UTF8_STRING"), nullopt
    // when the owner refuses or does not answer in time.
    std::optional<QByteArray> read(const char *target, int timeoutMs = 5000) {
        if (!m_window) return std::nullopt;
        xcb_convert_selection(m_connection, m_window, m_clipboard, atom(target), m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        QElapsedTimer timer;
        timer.start();
        bool incremental = false;
        QByteArray collected;
        // The limit covers the whole transfer, not each piece; pieces collected so far are dropped
        // when it passes.
        while (timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents();
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                QThread::msleep(1);
                continue;
            }
            // The top bit marks events sent by another client, as a selection owner's answer is,
            // so it is masked off before comparing.
            const int type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_NOTIFY && !incremental) {
                const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
                const bool refused = notify->property == XCB_NONE;
                std::free(event);
                if (refused) return std::nullopt;
                xcb_atom_t valueType = 0;
                QByteArray value = take(&valueType);
                if (valueType != m_incr) return value;
                incremental = true;  // the deletion above asked for the first piece
                continue;
            }
            // The change that announces the INCR property itself comes before the selection
            // answer, while incremental is still false, and is discarded at the end of the loop.
            if (type == XCB_PROPERTY_NOTIFY && incremental) {
                const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                // Deleting the property in take() raises a change event as well; the state test
                // skips those.
                const bool piece = notify->atom == m_property && notify->state == XCB_PROPERTY_NEW_VALUE;
                std::free(event);
                if (!piece) continue;
                xcb_atom_t valueType = 0;
                const QByteArray chunk = take(&valueType);
                // A piece of zero length is the owner's end mark.
                if (chunk.isEmpty()) return collected;
                collected += chunk;
                continue;
            }
            std::free(event);
        }
        return std::nullopt;
    }

private:
    xcb_atom_t atom(const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        // The request creates atoms that do not exist yet, so XCB_NONE here means that no reply
        // came.
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
    // Reads and deletes the property.
    QByteArray take(xcb_atom_t *type) {
        // The length counts 4-byte units, so just under 2 GiB is allowed. The server deletes a
        // property only when the read reaches its end, hence one large request.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr);
        QByteArray out;
        // Without a reply the type is left untouched, so callers set it to 0 first.
        if (reply) {
            *type = reply->type;
            out = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
            std::free(reply);
        }
        xcb_flush(m_connection);
        return out;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_incr = 0;
    xcb_atom_t m_property = 0;
};
