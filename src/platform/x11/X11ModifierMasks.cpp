#include "platform/x11/X11ModifierMasks.h"

#include <algorithm>

quint16 X11ModifierMasks::fromStored(quint32 storedMask) const {
    quint16 state = 0;
    if (storedMask & ShortcutModifiers::control) state |= control;
    if (storedMask & ShortcutModifiers::alt) state |= alt;
    if (storedMask & ShortcutModifiers::shift) state |= shift;
    if (storedMask & ShortcutModifiers::super) state |= super;
    return state;
}

quint16 X11ModifierMasks::significant(quint16 state) const {
    return state & (shift | control | alt | super);
}

std::vector<quint16> X11ModifierMasks::lockVariants(quint16 base) const {
    std::vector<quint16> variants;
    for (const quint16 extra : {quint16(0), numLock, capsLock, quint16(numLock | capsLock)}) {
        const quint16 state = base | extra;
        if (std::find(variants.begin(), variants.end(), state) == variants.end()) variants.push_back(state);
    }
    return variants;
}
