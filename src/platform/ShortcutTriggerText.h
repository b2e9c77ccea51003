#pragma once

#include <QString>

#include <optional>

// A stored shortcut (key code and modifier mask, see KeySymMap and
// ShortcutModifiers) spelled for desktops that bind keys themselves. Both
// spellings name the key by its X key symbol; nullopt for a key code that
// names no key.
namespace ShortcutTriggerText {

// The desktop portal's trigger: "CTRL+LOGO+c" (modifiers CTRL, ALT, SHIFT,
// LOGO in that order, then the key symbol's name).
std::optional<QString> portalTrigger(quint32 keyCode, quint32 modifiers);

// An accelerator as GNOME's keybinding settings hold it: "<Control><Super>c".
std::optional<QString> gnomeAccelerator(quint32 keyCode, quint32 modifiers);

}  // namespace ShortcutTriggerText
