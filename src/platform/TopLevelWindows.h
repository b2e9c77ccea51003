#pragma once

#include <QList>
#include <QRect>
#include <QtGlobal>

// One window shown on the desktop, as the display server stacks it: a
// top-level window (with its window manager frame, when it has one).
struct WindowFrame {
    quint32 id = 0;
    QRect geometry;  // root-window pixels, border included

    friend bool operator==(const WindowFrame &, const WindowFrame &) = default;
};

// The windows shown on the desktop, frontmost first: what lies under the
// pointer when the user clicks to take a window. The backend may be
// replaced by a fake in tests; used from one thread at a time.
class TopLevelWindows {
public:
    virtual ~TopLevelWindows() = default;
    // Mapped windows only; empty when the display cannot be asked.
    virtual QList<WindowFrame> frontToBack() = 0;
};
