#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Outcome of one attempt to take a global key combination.
struct HotKeyGrabResult {
    enum class Code {
        ok,
        refused,         // another client of the display server holds it
        keyNotInLayout,  // the key has no symbol, or the layout has no key for it
        noDisplay,       // no connection to a display server that allows grabs
        failed,          // any other error of the display server
    };
    Code code = Code::ok;
    int status = 0;  // the display server's error code, when it sent one
    QString cause;   // what went wrong, for the log; never user text

    bool ok() const { return code == Code::ok; }
};

// What a combination is for: the action it runs ("full-snip", the name
// `quibra --action` takes) and its name for the user ("Full Screen Snip").
// Desktops that list an application's shortcuts by name need both.
struct HotKeyName {
    QString action;
    QString description;

    bool isEmpty() const { return action.isEmpty(); }
};

// System-wide key combinations. A combination is given as a stored key
// code and modifier mask (see KeySymMap and ShortcutModifiers) under an id chosen
// by the caller; presses are reported with that id. Used on the main thread
// only; the press handler is called on the main thread, once per key stroke
// (auto-repeat is dropped).
class HotKeyBackend {
public:
    using PressHandler = std::function<void(quint32 id)>;

    virtual ~HotKeyBackend() = default;
    virtual void setPressHandler(PressHandler handler) = 0;
    // Takes the combination; on failure nothing of it stays taken.
    virtual HotKeyGrabResult grab(quint32 id, quint32 keyCode, quint32 modifiers) = 0;
    // The same for a combination with a name. A backend whose desktop binds
    // shortcuts by name (the portal) may refuse unnamed ones; the others
    // ignore the name.
    virtual HotKeyGrabResult grabNamed(quint32 id, quint32 keyCode, quint32 modifiers, const HotKeyName &name) {
        Q_UNUSED(name);
        return grab(id, keyCode, modifiers);
    }
    // Releases the combination taken under `id`; unknown ids are ignored.
    virtual void ungrab(quint32 id) = 0;

    // Hears of combinations the desktop refused after grab() had accepted
    // them (a desktop that asks the user first): their descriptions and the
    // cause, for the log. Called on the main thread. Backends whose grabs
    // answer at once never call it.
    using RefusalHandler = std::function<void(const QStringList &descriptions, const QString &cause)>;
    virtual void setRefusalHandler(RefusalHandler handler) { Q_UNUSED(handler); }

    // Calls `ready` on the main thread once grab() answers without waiting
    // for the display server: at once for most backends; for one still
    // opening its connection, once the opening finished (whether or not it
    // succeeded). Until then a grab waits for the opening, for a while.
    virtual void whenReady(std::function<void()> ready) { ready(); }
};
