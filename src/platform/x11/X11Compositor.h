#pragma once

#include <QByteArray>

// Whether a compositing manager runs on an X11 display: one owns the
// `_NET_WM_CM_S<screen>` selection. Without one, windows can't be see-through
// and translucent fills must be drawn opaque.
namespace X11Compositor {

// `displayName` empty: the DISPLAY of the environment. False when there is no
// X11 display at all.
bool isCompositing(const QByteArray &displayName = {});

}  // namespace X11Compositor
