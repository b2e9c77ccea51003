#pragma once

#include <functional>
#include <optional>

#include <QtGlobal>

class GlobalHotKeyManager;

// Esc taken from the whole desktop for a while: the countdown's window
// lets every event through and never has the keyboard, so Esc is grabbed
// (and swallowed) while the countdown runs. Main thread only.
class EscapeKeyGrab {
public:
    virtual ~EscapeKeyGrab() = default;
    // True when Esc presses now reach `onEscape` (on the main thread).
    virtual bool grab(std::function<void()> onEscape) = 0;
    virtual void release() = 0;
};

// Through the global hot keys: Esc (stored key code 53) with no modifiers.
class HotKeyEscapeGrab : public EscapeKeyGrab {
public:
    static constexpr qint64 kEscapeKeyCode = 53;

    explicit HotKeyEscapeGrab(GlobalHotKeyManager &hotKeys) : m_hotKeys(hotKeys) {}
    ~HotKeyEscapeGrab() override { release(); }

    bool grab(std::function<void()> onEscape) override;
    void release() override;

private:
    GlobalHotKeyManager &m_hotKeys;
    std::optional<quint32> m_id;
};
