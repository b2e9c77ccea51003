#pragma once

#include <QtGlobal>

#include <array>

// Tells a key stroke from the server's auto-repeat. X repeats a held key
// either as further presses without releases (detectable auto-repeat) or as
// release/press pairs that carry the same timestamp; both are repeats. A
// press is new only when the key was up and was not released in the same
// millisecond (or the one before: some servers stamp the pair apart by one).
class KeyRepeatFilter {
public:
    // True when this press starts a new stroke; false for a repeat.
    bool press(quint8 keycode, quint32 time);
    void release(quint8 keycode, quint32 time);
    // Forgets the key's state, for a key whose release may never arrive
    // (its grab was just made or removed).
    void forget(quint8 keycode);

private:
    struct KeyState {
        bool down = false;
        bool released = false;
        quint32 releaseTime = 0;
    };
    std::array<KeyState, 256> m_keys{};
};
