#pragma once

#include <string>

// Where the running instance's local socket is, found with the C++ standard
// library and system calls alone (the `quibra` front looks there before it
// loads Qt). The same folder as AppPaths::privateTempDir():
// $XDG_RUNTIME_DIR/quibra, else $XDG_CACHE_HOME/Quibra/tmp. Nothing is
// created: a folder that does not exist yet holds no instance.
std::string instanceSocketPath();
