/*
 * Tells new key presses from automatic repeats with a state per keycode: press() returns true for
 * a new press, and release() stores the time that press() compares with.
 */
#include "platform/x11/KeyRepeatFilter.h"

bool KeyRepeatFilter::press(quint8 keycode, quint32 time) {
    KeyState &key = m_keys[keycode];
    // Unsigned difference: the server's millisecond clock wraps.
    const bool pairedWithRelease = key.released && quint32(time - key.releaseTime) <= 1;
    // A release at 4294967295 and a press at 0 differ by 1, so this is a repeat.
    const bool repeat = key.down || pairedWithRelease;
    key.down = true;
    key.released = false;
    return !repeat;
}

void KeyRepeatFilter::release(quint8 keycode, quint32 time) {
    KeyState &key = m_keys[keycode];
    key.down = false;
    key.released = true;
    key.releaseTime = time;
}

void KeyRepeatFilter::forget(quint8 keycode) {
    m_keys[keycode] = KeyState{};
}
