/*
 * Turns a stored key code and modifier mask into text in two spellings. Both functions get the
 * key's name from keyName() first and give up with nullopt when it has none, then add modifiers in
 * a fixed order, whatever other bits the mask holds.
 */
#include "platform/ShortcutTriggerText.h"

#include "platform/KeySymMap.h"
#include "platform/ShortcutModifiers.h"

#include <QStringList>

#include <xkbcommon/xkbcommon.h>

namespace ShortcutTriggerText {

namespace {

std::optional<QString> keyName(quint32 keyCode) {
    const auto keysym = KeySymMap::keysymForKeyCode(keyCode);
    if (!keysym) return std::nullopt;
    char name[64] = {};
    // A negative result means the keysym is invalid, and zero would leave an empty name; neither
    // may end up in a shortcut.
    if (xkb_keysym_get_name(*keysym, name, sizeof name) <= 0) return std::nullopt;
    return QString::fromLatin1(name);
}

}  // namespace

std::optional<QString> portalTrigger(quint32 keyCode, quint32 modifiers) {
    const auto key = keyName(keyCode);
    if (!key) return std::nullopt;
    QStringList parts;
    if (modifiers & ShortcutModifiers::control) parts << QStringLiteral("CTRL");
    if (modifiers & ShortcutModifiers::alt) parts << QStringLiteral("ALT");
    if (modifiers & ShortcutModifiers::shift) parts << QStringLiteral("SHIFT");
    if (modifiers & ShortcutModifiers::super) parts << QStringLiteral("LOGO");
    parts << *key;
    // Mask 0x1200 (control and shift) with key c gives "CTRL+SHIFT+c"; mask 0 gives just "c".
    return parts.join(QLatin1Char('+'));
}

std::optional<QString> gnomeAccelerator(quint32 keyCode, quint32 modifiers) {
    const auto key = keyName(keyCode);
    if (!key) return std::nullopt;
    QString text;
    if (modifiers & ShortcutModifiers::control) text += QStringLiteral("<Control>");
    if (modifiers & ShortcutModifiers::alt) text += QStringLiteral("<Alt>");
    if (modifiers & ShortcutModifiers::shift) text += QStringLiteral("<Shift>");
    if (modifiers & ShortcutModifiers::super) text += QStringLiteral("<Super>");
    // The angle brackets already separate the parts, so nothing is put between them: 0xA00 with
    // key c gives "<Alt><Shift>c".
    return text + *key;
}

}  // namespace ShortcutTriggerText
