#pragma once

#include <QString>

// Starting a fresh copy of the application. The new process must not start
// while this one still runs: it would find the running instance, hand its
// arguments over and exit. So a small detached shell waits for this
// process to end (at most about 20 s) and then runs the program.
namespace AppRelauncher {

// Starts `program` without arguments once process `pid` has ended. False
// when the waiting shell could not be started.
bool startAfterExit(const QString &program, qint64 pid);

}  // namespace AppRelauncher
