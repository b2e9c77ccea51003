#pragma once

#include "platform/HostedPage.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// Finds and loads the web engine plugin the first time a hosted page is
// wanted, and remembers the answer for the rest of the run: nothing of the
// engine is mapped before that, so start-up and an idle app never pay for
// it. Main thread only.
//
// The plugin is looked for in $QUIBRA_PLUGIN_DIR, next to the program, and
// in ../lib/quibra beside the program's folder (the installed layout).
namespace HostedPageLoader {

// The engine's factory, loading it on the first call; nullptr when it can't
// be used, and then unusableReason() says why (for the log).
HostedPageFactory *factory();
QString unusableReason();
// Whether factory() has loaded the plugin (tests, benchmarks).
bool isLoaded();

// The engine failed after loading (its helper process died, its sandbox was
// refused): later pages go straight to the fallback.
void markUnusable(const QString &reason);

// Why the engine's sandbox would refuse to start, or nothing. The engine
// ends the whole process when its sandbox can't start, so this is asked
// before it is loaded: as root (unless the user turned the sandbox off with
// QTWEBENGINE_DISABLE_SANDBOX=1 or --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS), or where no user namespace can be made.
std::optional<QString> sandboxRefusal(unsigned effectiveUid, const QProcessEnvironment &environment,
                                      bool userNamespacesWork);
// Whether a child process can make the namespaces the sandbox needs.
bool userNamespacesWork();

}  // namespace HostedPageLoader
