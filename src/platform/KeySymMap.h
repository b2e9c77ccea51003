#pragma once

#include <QtGlobal>

#include <optional>

// Stored shortcuts use the virtual key codes of an ANSI keyboard (the codes
// the settings file has always held). X grabs are made on key symbols, which
// the current keyboard layout turns into the server's key codes.
namespace KeySymMap {

// The X key symbol for a stored key code, or nullopt for a code that names
// no key we can grab.
std::optional<quint32> keysymForKeyCode(quint32 keyCode);

// The stored key code of the key that carries `keysym` on its first level
// (the same table read backwards), or nullopt for a symbol of no such key.
std::optional<quint32> keyCodeForKeysym(quint32 keysym);

// The symbol on the first level of the ANSI key that gives `keysym` with
// Shift: "A" gives "a", "$" gives "4", "?" gives "/", Shift+Tab's
// ISO_Left_Tab gives Tab. Any other symbol is returned as it is.
quint32 unshiftedKeysym(quint32 keysym);

}  // namespace KeySymMap
