#pragma once

#include "app/InstanceRequest.h"

#include <QString>
#include <QStringList>

// The command line of `quibra`, parsed without touching the display or the
// session bus.
struct CommandLine {
    enum class Mode { run, help, version, invalid };
    Mode mode = Mode::run;
    InstanceRequest request;
    QString error;  // for `invalid`
};

// The action names `--action` accepts, in shortcut order.
const QStringList &commandLineActions();

// `arguments` without the program name. Qt's own options (-platform and
// the like) are taken out by QApplication before this runs.
CommandLine parseCommandLine(const QStringList &arguments);

QString commandLineHelp();
