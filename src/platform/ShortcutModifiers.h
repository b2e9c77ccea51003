#pragma once

#include <QtGlobal>

// The modifier masks stored with every shortcut in the settings: Ctrl, Alt,
// Shift and Super, one bit each; other bits carry no meaning. The values are
// part of the stored format and must not change.
namespace ShortcutModifiers {
constexpr quint32 super = 0x100;
constexpr quint32 shift = 0x200;
constexpr quint32 alt = 0x800;
constexpr quint32 control = 0x1000;
}  // namespace ShortcutModifiers
