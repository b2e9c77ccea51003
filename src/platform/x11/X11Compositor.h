#pragma once

#include <QByteArray>

// Whether a compositing manager runs on an X11 display: one owns the
// `_NET_WM_CM_S<screen>` selection. Without one, windows can't be see-through
// and translucent fills must be drawn opaque.
namespace X11Compositor {

// `displayName` empty: the DISPLAY of the environment. False when there is no
// X11 display at all.
bool isCompositing(const QByteArray &displayName = {});

// The same for the application's own display, without a round trip: Qt
// follows the selection's owner (XFixes) and this answers from what it last
// heard, so a compositor that just started or quit shows once its notice
// has been handled. Every see-through window asks while it is built. Falls
// back to the above when the application has no X11 connection.
bool applicationIsCompositing();

}  // namespace X11Compositor
