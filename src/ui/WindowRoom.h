#pragma once

#include <QSize>

// The room a framed window's content has on a screen whose free area is
// `available`. The window manager's title bar and borders take part of the
// screen, and their size is known only once the window is framed, so a
// window's minimum size leaves this much for them: a minimum as large as the
// whole free area pushes the bottom of the window off the screen.
namespace WindowRoom {

inline constexpr QSize kFrameAllowance{16, 48};

inline QSize forContent(const QSize &available) {
    return (available - kFrameAllowance).expandedTo(QSize(1, 1));
}

}  // namespace WindowRoom
