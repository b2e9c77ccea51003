#pragma once

#include <QByteArray>

// Whether a compositing manager runs on an X11 display: one owns the
// `_NET_WM_CM_S<screen>` selection. Without one, windows can't be see-through
// and translucent fills must be drawn opaque.
namespace X11Compositor {

// `displayName` empty: the DISPLAY of the environment. False when there is no
// X11 display at all.
bool isCompositing(const QByteArray &displayName = {});

// The same on the application's own connection to its display: one round
// trip, where the above connects anew each time. Every see-through window
// asks while it is built. Falls back to the above when the application
// has no X11 connection.
bool applicationIsCompositing();

}  // namespace X11Compositor
