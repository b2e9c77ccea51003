#pragma once

#include "support/MainThreadWatchdog.h"

#include <QString>

// Where stall reports go besides a process's own log: the file named by
// QUIBRA_STALL_LOG. A test run keeps each app's log in a temporary home that
// goes away with the test; with this every process of the run, the apps and
// the test programs alike, appends its reports to one file that outlives
// them.
namespace StallLogFile {

// The file from QUIBRA_STALL_LOG; empty when unset.
QString pathFromEnvironment();
// Appends "<heading> — <the watchdog's log text>" as one write, so reports
// of processes writing at once don't interleave. False when the file can't
// be opened or written.
bool append(const QString &path, const QString &heading, const MainThreadWatchdog::Stall &stall);

}  // namespace StallLogFile
