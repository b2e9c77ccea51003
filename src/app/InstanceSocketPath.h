#pragma once

#include <string>

// Where the running instance's local socket is, found with the C++ standard
// library and system calls alone (the `quibra` front looks there before it
// loads Qt). The same folder as AppPaths::privateTempDir():
// $XDG_RUNTIME_DIR/quibra, else $XDG_CACHE_HOME/Quibra/tmp, each only when
// it is the user's own and closed to others. Nothing is created: a folder
// that does not exist yet, or is not private, holds no instance (empty).
std::string instanceSocketPath();
