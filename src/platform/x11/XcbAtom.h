#pragma once

#include <xcb/xcb.h>

// The atom named `name`; XCB_ATOM_NONE when the server has none (with
// `onlyIfExists`) or does not answer.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name, bool onlyIfExists = false);
