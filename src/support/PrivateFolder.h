#pragma once

#include <string>

// Folders that only this user may enter, checked with system calls alone
// (the `quibra` front uses them before it loads Qt).
//
// A folder is private when it is a real folder (not a symbolic link), owned
// by the effective user, and closed to group and others. Files kept in one
// (the instance's socket, upload bodies, temporary files) are out of other
// users' reach whatever their own modes.
namespace PrivateFolder {

// `path` is such a folder now. `exactMode`: its mode must be 0700 exactly,
// as the XDG runtime folder's must be (the rule QStandardPaths applies).
bool isPrivate(const std::string &path, bool exactMode = false);

// The XDG runtime folder: $XDG_RUNTIME_DIR when it is absolute, owned by the
// user and 0700; else empty (a folder of another user, or one open to
// others, is not used at all).
std::string runtimeDir();

// Makes `path` (and missing parents) and brings it to 0700. True when it is
// private afterwards. A folder owned by someone else, a symbolic link in its
// place, or a mode that cannot be set is a failure, never passed over.
bool ensure(const std::string &path);

}  // namespace PrivateFolder
