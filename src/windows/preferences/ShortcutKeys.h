#pragma once

#include <QString>
#include <Qt>

#include <optional>
#include <vector>

// How the shortcut editor reads a key press and checks a new combination.
// Shortcuts are stored as a key code of the ANSI keyboard and a modifier
// mask (Ctrl 0x1000, Alt 0x800, Shift 0x200, Super 0x100).
namespace ShortcutKeys {

constexpr quint32 kControl = 0x1000;
constexpr quint32 kOption = 0x800;
constexpr quint32 kShift = 0x200;
constexpr quint32 kCommand = 0x100;
constexpr quint32 kEscapeKeyCode = 53;

// The stored mask of the modifiers held; Caps Lock, the keypad flag and
// the rest count for nothing.
quint32 modifierMask(Qt::KeyboardModifiers modifiers);

// What a key press means to a listening row.
struct KeyPress {
    enum class Kind {
        ignore,      // keep listening: no modifier, a modifier key alone, a key we cannot store
        cancel,      // Escape, whatever modifiers are held
        combination  // try to store keyCode + modifiers
    };
    Kind kind = Kind::ignore;
    quint32 keyCode = 0;
    quint32 modifiers = 0;
};

// `qtKey` is the event's key, `keysym` the X key symbol it carried (0 when
// the platform gave none). A shifted symbol counts as its key ("$" is 4).
KeyPress read(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers);

// The X key symbol of a Qt key, for events that carry none.
std::optional<quint32> keysymForQtKey(int qtKey);

// One of the six shortcuts as the clash search sees it.
struct Binding {
    QString id;
    QString label;
    qint64 keyCode = 0;
    qint64 modifiers = 0;
};

// Why `id` cannot take the combination, or nothing when it can: fewer than
// two modifiers, or the first other binding holding exactly that pair.
std::optional<QString> rejection(const std::vector<Binding> &bindings, const QString &id, qint64 keyCode,
                                 qint64 modifiers);

}  // namespace ShortcutKeys
