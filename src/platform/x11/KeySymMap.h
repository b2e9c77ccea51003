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

}  // namespace KeySymMap
