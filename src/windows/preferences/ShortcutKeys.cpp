/*
 * Turns a key press into a storable key code and modifier mask, and checks such a pair against the
 * existing shortcuts. read settles on an X key symbol, from the event or through keysymForQtKey,
 * and has KeySymMap find its key code. rejection is a separate step for the caller, since read
 * accepts a single modifier and rejection asks for two.
 */
#include "windows/preferences/ShortcutKeys.h"

#include "platform/KeySymMap.h"

#include <X11/keysym.h>

#include <unordered_map>

namespace ShortcutKeys {

// Ctrl+Super gives 0x1000 | 0x100 = 0x1100.
quint32 modifierMask(Qt::KeyboardModifiers modifiers) {
    quint32 mask = 0;
    if (modifiers & Qt::MetaModifier) mask |= kCommand;
    if (modifiers & Qt::ControlModifier) mask |= kControl;
    if (modifiers & Qt::AltModifier) mask |= kOption;
    if (modifiers & Qt::ShiftModifier) mask |= kShift;
    return mask;
}

std::optional<quint32> keysymForQtKey(int qtKey) {
    // Qt's keys in the Latin-1 range are the X symbols of those characters.
    if (qtKey >= 0x20 && qtKey <= 0xff) return quint32(qtKey);
    // Both sets number their function keys in sequence, so F5 is XK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return quint32(XK_F1 + (qtKey - Qt::Key_F1));
    static const std::unordered_map<int, quint32> special = {
        {Qt::Key_Escape, XK_Escape},
        {Qt::Key_Tab, XK_Tab},
        {Qt::Key_Backtab, XK_ISO_Left_Tab},
        {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Return, XK_Return},
        {Qt::Key_Enter, XK_KP_Enter},
        {Qt::Key_Insert, XK_Insert},
        {Qt::Key_Delete, XK_Delete},
        {Qt::Key_Home, XK_Home},
        {Qt::Key_End, XK_End},
        {Qt::Key_Left, XK_Left},
        {Qt::Key_Up, XK_Up},
        {Qt::Key_Right, XK_Right},
        {Qt::Key_Down, XK_Down},
        {Qt::Key_PageUp, XK_Prior},
        {Qt::Key_PageDown, XK_Next},
    };
    const auto it = special.find(qtKey);
    // A modifier key alone, such as Shift, is not in the table; without an event symbol, read then
    // ignores the press.
    if (it == special.end()) return std::nullopt;
    return it->second;
}

KeyPress read(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers) {
    KeyPress press;
    std::optional<quint32> symbol = keysym != 0 ? std::optional<quint32>(keysym) : keysymForQtKey(qtKey);
    // Tested before the modifiers, so a bare Escape cancels rather than being ignored for having
    // none. Either the Qt key or the symbol is enough.
    if (qtKey == Qt::Key_Escape || symbol == quint32(XK_Escape)) {
        press.kind = KeyPress::Kind::cancel;
        return press;
    }
    press.modifiers = modifierMask(modifiers);
    // kind is still ignore here, though modifiers may already be filled in; callers must look at
    // kind first.
    if (press.modifiers == 0 || !symbol) return press;
    const std::optional<quint32> code = KeySymMap::keyCodeForKeysym(KeySymMap::unshiftedKeysym(*symbol));
    if (!code) return press;
    press.kind = KeyPress::Kind::combination;
    press.keyCode = *code;
    return press;
}

std::optional<QString> rejection(const std::vector<Binding> &bindings, const QString &id, qint64 keyCode,
                                 qint64 modifiers) {
    int count = 0;
    // A mask that is negative or wider than 32 bits counts as no modifiers. Without this check the
    // cast below would cut 0x100001100 down to 0x1100 and count two.
    if (modifiers >= 0 && modifiers <= qint64(0xffffffffu)) {
        for (quint32 bit : {kCommand, kControl, kOption, kShift}) {
            if (quint32(modifiers) & bit) ++count;
        }
    }
    if (count < 2) {
        return QStringLiteral(
            "Use at least two modifiers (e.g. Ctrl+Super) so the shortcut can’t clash with a "
            "system key.");
    }
    for (const Binding &binding : bindings) {
        // A shortcut does not clash with itself, so entering its current combination again is
        // accepted.
        if (binding.id == id) continue;
        if (binding.keyCode == keyCode && binding.modifiers == modifiers) {
            return QStringLiteral("That combination is already used by “") + binding.label + QStringLiteral("”.");
        }
    }
    return std::nullopt;
}

}  // namespace ShortcutKeys
