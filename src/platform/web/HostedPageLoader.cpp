/*
 * Decides whether the web engine plugin can be used and keeps the answer in one state shared by
 * the functions here. factory() first rules out a sandbox that would refuse to start, then loads
 * the plugin: success leaves a factory and an empty reason, failure a null factory and a reason.
 * markUnusable() overwrites that answer, so later calls to factory() return null without another
 * try.
 */
#include "platform/web/HostedPageLoader.h"

#include "platform/PluginFile.h"

#include <cerrno>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace HostedPageLoader {
namespace {

struct State {
    // Needed beside `factory`, which is null both before the first try and after a failed one.
    bool tried = false;
    HostedPageFactory *factory = nullptr;
    QString reason;
};

State &state() {
    static State s;
    return s;
}

QString pluginFileName() {
    return QStringLiteral(QUIBRA_WEB_PLUGIN_NAME ".so");
}

}  // namespace

std::optional<QString> sandboxRefusal(unsigned effectiveUid, const QProcessEnvironment &environment,
                                      bool namespacesWork) {
    const bool sandboxOff = environment.value(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")) == QLatin1String("1") ||
                            environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"))
                                .split(u' ', Qt::SkipEmptyParts)
                                .contains(QStringLiteral("--no-sandbox"));
    // Asked before the other two, so a sandbox turned off wins even for root: user 0 with
    // "--no-sandbox" among the flags gets no refusal. The flag must stand as a whole word between
    // spaces.
    if (sandboxOff) return std::nullopt;
    if (effectiveUid == 0) return QStringLiteral("webEngine:sandboxRefusedAsRoot");
    if (!namespacesWork) return QStringLiteral("webEngine:noUserNamespaces");
    return std::nullopt;
}

bool userNamespacesWork() {
    // The same test the sandbox makes: a child that moves into new user,
    // process and network namespaces.
    const pid_t child = fork();
    if (child < 0) return false;
    // The child makes the test so that this process stays in its own namespaces. _exit() skips the
    // exit handlers and buffered output the child inherited, which belong to the parent.
    if (child == 0) _exit(unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal may interrupt the wait; it is then taken up again, so the child is still
        // collected and its answer read.
        if (errno != EINTR) return false;
    }
    // A child ended by a signal counts as a no.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

HostedPageFactory *factory() {
    State &s = state();
    if (s.tried) return s.factory;
    // Set before the work, so that a failure on any path below is remembered as well.
    s.tried = true;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const bool asRoot = geteuid() == 0;
    // Only a user's own process needs the namespace probe (root is refused
    // before it).
    if (auto refusal = sandboxRefusal(geteuid(), environment, asRoot || userNamespacesWork())) {
        s.reason = *refusal;
        return nullptr;
    }
    // The loader keeps the plugin loaded for the rest of the run: the
    // engine can't be unloaded once it has started.
    const PluginFile::Loaded plugin = PluginFile::loadQtPlugin(pluginFileName());
    switch (plugin.failure) {
        case PluginFile::Loaded::Failure::none:
            s.factory = qobject_cast<HostedPageFactory *>(plugin.instance);
            // The cast gives null for a plugin that loaded but does not offer this interface.
            if (!s.factory) s.reason = QStringLiteral("webEngine:wrongPlugin");
            break;
        case PluginFile::Loaded::Failure::notLoadable:
            s.reason = QStringLiteral("webEngine:pluginNotLoaded");
            break;
        case PluginFile::Loaded::Failure::untrusted:
            s.reason = QStringLiteral("webEngine:pluginWritableByOthers");
            break;
        case PluginFile::Loaded::Failure::missing:
            s.reason = QStringLiteral("webEngine:notInstalled");
            break;
    }
    return s.factory;
}

QString unusableReason() {
    // Empty until something has failed.
    return state().reason;
}

bool isLoaded() {
    // Only looks at the state and never starts a load; false again after markUnusable().
    return state().factory != nullptr;
}

void markUnusable(const QString &reason) {
    State &s = state();
    // Also holds when factory() was never called: it will then not load the plugin at all.
    s.tried = true;
    s.factory = nullptr;
    s.reason = reason;
}

}  // namespace HostedPageLoader
