#pragma once

#include "platform/ShortcutModifiers.h"

#include <QtGlobal>

#include <vector>

// Which X modifier bit each modifier key sets on this server. Shift, Lock
// and Control are fixed by the protocol; Alt, Super and NumLock sit on
// whichever of Mod1..Mod5 the keyboard map puts them, with the usual
// assignment as the default.
struct X11ModifierMasks {
    quint16 shift = 0x01;
    quint16 capsLock = 0x02;
    quint16 control = 0x04;
    quint16 alt = 0x08;      // Mod1
    quint16 numLock = 0x10;  // Mod2
    quint16 super = 0x40;    // Mod4

    // The X modifier state for a stored mask (ShortcutModifiers bits).
    quint16 fromStored(quint32 storedMask) const;
    // The state bits that tell shortcuts apart: lock keys and mouse buttons
    // are left out, so a press matches whatever NumLock and CapsLock are.
    quint16 significant(quint16 state) const;
    // `base` and its variants with NumLock and CapsLock on, without
    // duplicates (NumLock may be missing from the map): each must be
    // grabbed for the shortcut to work in every lock state.
    std::vector<quint16> lockVariants(quint16 base) const;
};
