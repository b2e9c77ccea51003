#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <optional>

// The major opcode of the server's XInput extension, which its raw input
// events carry, where the server speaks XInput 2; otherwise nullopt with
// `error` saying what is missing. Waits for the server's answer.
std::optional<quint8> x11InputTwoOpcode(xcb_connection_t *connection, QString *error);
