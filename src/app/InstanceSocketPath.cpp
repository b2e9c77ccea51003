#include "app/InstanceSocketPath.h"

#include "app/InstanceWire.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

bool isDirectory(const std::string &path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An environment variable when it holds an absolute path (XDG says relative
// ones are invalid and must be ignored), else empty.
std::string absoluteEnv(const char *name) {
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string instanceSocketPath() {
    const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR");
    if (isDirectory(runtime)) {
        const std::string folder = runtime + "/quibra";
        // The instance falls back to the cache folder only when this one
        // cannot be made; a folder not made yet means no instance.
        if (isDirectory(folder)) return folder + '/' + InstanceWire::kFileName;
    }
    std::string cache = absoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) {
        const char *home = std::getenv("HOME");
        cache = std::string(home && home[0] ? home : "") + "/.cache";
    }
    return cache + "/Quibra/tmp/" + InstanceWire::kFileName;
}
