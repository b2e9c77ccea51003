#include "app/InstanceSocketClient.h"
#include "app/InstanceSocketPath.h"
#include "app/InstanceWire.h"
#include "app/LaunchArguments.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The front links the C++ library alone: it answers --help and --version,
// hands a request to a running instance over its local socket, and loads Qt
// with the application library only when no instance answers there.

namespace {

// A launch that only hands its request to the running instance does so over
// the instance's local socket, before anything else is loaded: no Qt, no
// display, no session bus. When nobody answers there, the application
// library takes over (it looks for an instance on the bus too, and becomes
// the instance when there is none). Arguments this reading leaves undecided
// (Qt's own display options, mistakes) go on to the full start, which deals
// with them. -1 when this process goes on.
int forwardToRunningInstance(const LaunchArguments::Decision &decision) {
    if (decision.kind != LaunchArguments::Decision::Kind::forward) return -1;
    const InstanceSocketClient client(instanceSocketPath(), InstanceWire::kAnswerTimeoutMs);
    std::string error;
    switch (client.forward(InstanceWire::encode(decision.requestKind, decision.value), &error)) {
        case InstanceSocketClient::Outcome::forwarded:
            return 0;
        case InstanceSocketClient::Outcome::refused:
            std::fprintf(stderr, "quibra: cannot reach the running instance (%s)\n", error.c_str());
            return 1;
        case InstanceSocketClient::Outcome::noInstance:
            break;
    }
    return -1;
}

// The folder of this executable, from the kernel (argv[0] may be a bare name
// found on PATH or a symbolic link).
std::string executableDir() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string exe(path, size_t(length));
    return exe.substr(0, exe.rfind('/'));
}

// Code is loaded only from a file that the user or root owns and nobody else
// can change.
bool isTrustedFile(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != getuid()) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Loads the application library (beside the executable in the build tree,
// ../lib/quibra when installed) and runs the app.
int runApplication(int argc, char *argv[]) {
    using Entry = int (*)(int, char **);
    const std::string dir = executableDir();
    std::string reason = "libquibra_application.so not found beside " + dir;
    for (const std::string &path :
         {dir + "/libquibra_application.so", dir + "/../lib/quibra/libquibra_application.so"}) {
        if (access(path.c_str(), F_OK) != 0) continue;
        if (!isTrustedFile(path)) {
            reason = path + " is writable by others";
            continue;
        }
        void *library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            reason = dlerror();
            continue;
        }
        if (const auto entry = reinterpret_cast<Entry>(dlsym(library, "quibra_application_main"))) {
            return entry(argc, argv);
        }
        reason = path + " has no entry point";
    }
    std::fprintf(stderr, "quibra: cannot load the application (%s)\n", reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char *argv[]) {
    const LaunchArguments::Decision decision = LaunchArguments::read(argc, argv);
    switch (decision.kind) {
        case LaunchArguments::Decision::Kind::help:
            std::fputs(LaunchArguments::helpText().c_str(), stdout);
            return 0;
        case LaunchArguments::Decision::Kind::version:
            std::printf("quibra %s\n", QUIBRA_VERSION);
            return 0;
        case LaunchArguments::Decision::Kind::forward:
        case LaunchArguments::Decision::Kind::undecided:
            break;
    }
    if (const int status = forwardToRunningInstance(decision); status >= 0) return status;
    return runApplication(argc, argv);
}
