#include "app/InstanceSocketPath.h"

#include "app/InstanceWire.h"
#include "support/PrivateFolder.h"

#include <cstdlib>

namespace {

// An environment variable when it holds an absolute path (XDG says relative
// ones are invalid and must be ignored), else empty.
std::string absoluteEnv(const char *name) {
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string instanceSocketPath() {
    // The same choice as the instance's: the runtime folder only when it is
    // the user's own with mode 0700, and our folder in it only when private.
    const std::string runtime = PrivateFolder::runtimeDir();
    if (!runtime.empty()) {
        const std::string folder = runtime + "/quibra";
        // The instance falls back to the cache folder only when this one
        // cannot be made private; a folder not made yet means no instance.
        if (PrivateFolder::isPrivate(folder, true)) return folder + '/' + InstanceWire::kFileName;
    }
    std::string cache = absoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) {
        const char *home = std::getenv("HOME");
        cache = std::string(home && home[0] ? home : "") + "/.cache";
    }
    const std::string folder = cache + "/Quibra/tmp";
    // A folder another user could have put a socket in is never asked.
    return PrivateFolder::isPrivate(folder) ? folder + '/' + InstanceWire::kFileName : std::string();
}
