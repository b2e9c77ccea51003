#include "platform/x11/X11OpeningConnection.h"

#include <utility>

X11OpeningConnection::X11OpeningConnection(const QByteArray &displayName, Prepare prepare)
    : m_opening(std::async(std::launch::async, [displayName, prepare = std::move(prepare)] {
          X11Connection opened = X11Connection::open(displayName);
          if (opened.connection && prepare) prepare(opened);
          return opened;
      })) {}

X11OpeningConnection::~X11OpeningConnection() {
    const X11Connection &opened = get();
    if (opened.connection) xcb_disconnect(opened.connection);
}

const X11Connection &X11OpeningConnection::get() {
    if (!m_opened) m_opened = m_opening.get();
    return *m_opened;
}
