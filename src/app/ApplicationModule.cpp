// The application library's entry point, which the `quibra` front calls once
// nobody answered on the running instance's local socket.

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// An instance that serves the session bus alone (one that could not open its
// socket) is reached there. Without a display this must happen before the
// widget application, which needs one, is built; with a display the
// application's own claim on the bus name forwards the request instead, and
// start-up spends no extra bus connection on the check. -1 when this process
// goes on to become the instance.
int forwardOverTheBusWithoutDisplay(int argc, char *argv[]) {
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) return -1;
    QCoreApplication core(argc, argv);
    const CommandLine early = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (early.mode == CommandLine::Mode::invalid) return -1;
    SingleInstance running;
    QString error;
    switch (running.forwardToRunningInstance(early.request, &error)) {
        case SingleInstance::Role::forwarded:
            return 0;
        case SingleInstance::Role::failed:
            std::fprintf(stderr, "quibra: cannot reach the running instance (%s)\n", qPrintable(error));
            return 1;
        case SingleInstance::Role::primary:
            break;
    }
    return -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quibra_application_main(int argc, char **argv) {
    if (const int status = forwardOverTheBusWithoutDisplay(argc, argv); status >= 0) return status;
    return Application(argc, argv).run();
}
