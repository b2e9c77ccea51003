#include "support/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

bool isPrivate(const std::string &path, bool exactMode) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    const mode_t mode = info.st_mode & 07777;
    return exactMode ? mode == 0700 : (mode & 077) == 0;
}

std::string runtimeDir() {
    const char *value = std::getenv("XDG_RUNTIME_DIR");
    // XDG says relative paths are invalid and must be ignored.
    if (!value || value[0] != '/') return {};
    const std::string path(value);
    return isPrivate(path, true) ? path : std::string();
}

bool ensure(const std::string &path) {
    if (path.empty() || path[0] != '/') return false;
    // Parents first; they are left as they are (a parent such as ~/.cache
    // is the user's own to set).
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Checked and tightened through one descriptor, so that a link put in
    // its place between the two steps is not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    // A folder of ours made by an older version, or by hand, is tightened;
    // a chmod that fails leaves it open, and then it is not used.
    if (ok && (info.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok && isPrivate(path, true);
}

}  // namespace PrivateFolder
