#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version answer before anything starts, so they need neither
// a display nor the session bus.
int answerInformationalOptions(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(commandLineHelp().toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("quibra %s\n", QUIBRA_VERSION);
            return 0;
        }
    }
    return -1;
}

// A launch that only hands its request to the running instance needs no
// display, so that check runs under a core application and only the process
// that goes on to become the instance builds the widget application.
// Arguments this parse refuses (Qt's own display options among them) skip the
// check; the full start deals with them. -1 when this process goes on.
int forwardToRunningInstance(int argc, char *argv[]) {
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

int main(int argc, char *argv[]) {
    if (const int status = answerInformationalOptions(argc, argv); status >= 0) return status;
    if (const int status = forwardToRunningInstance(argc, argv); status >= 0) return status;
    return Application(argc, argv).run();
}
