#include "FuzzTarget.h"

#include "support/AppLog.h"

#include <QCoreApplication>

#include <memory>

namespace Fuzz {

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

}  // namespace Fuzz

// One application object and a private log for the whole run, so no target
// ever writes into the user's own folders.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static int qtArgc = 1;
    static char *qtArgv[] = {(*argv)[0], nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    const QString dir = Fuzz::workDir().path();
    AppLog::installShared(std::make_unique<AppLog>(dir + "/Logs", dir + "/log.conf"));
    return 0;
}
