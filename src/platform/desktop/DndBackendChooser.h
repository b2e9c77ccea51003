#pragma once

#include "platform/desktop/DndBackend.h"

#include <memory>

// Picks the Do Not Disturb backend of the running desktop.
namespace DndBackendChooser {

enum class Desktop { gnome, kde, xfce, unsupported };

// From XDG_CURRENT_DESKTOP, a colon-separated list ("ubuntu:GNOME"). Each
// entry is compared whole and case-insensitively: "GNOME-Flashback" is not
// "GNOME". The first known entry wins.
Desktop desktopFor(const QString &xdgCurrentDesktop);

// "Automatic Do Not Disturb works with GNOME, KDE Plasma and Xfce." and the
// desktop's name, for the unsupported case.
QString unsupportedReason(const QString &xdgCurrentDesktop);

// The backend for `xdgCurrentDesktop` (the environment's value by default).
std::unique_ptr<DndBackend> make(const QString &xdgCurrentDesktop);
std::unique_ptr<DndBackend> makeForThisDesktop();

}  // namespace DndBackendChooser
