#pragma once

#include <QString>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <optional>

// The major opcode of the server's XInput extension, which its raw input
// events carry, where the server speaks XInput 2; otherwise nullopt with
// `error` saying what is missing. Waits for the server's answer.
std::optional<quint8> x11InputTwoOpcode(xcb_connection_t *connection, QString *error);

// The event mask that selects (or, `raw` false, stops) the server's raw
// button presses of every pointer, as XISelectEvents takes it (`&head`).
struct X11RawButtonPressMask {
    xcb_input_event_mask_t head;
    quint32 bits;
};
X11RawButtonPressMask x11RawButtonPressMask(bool raw);
