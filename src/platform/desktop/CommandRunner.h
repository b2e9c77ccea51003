#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs one command-line tool to its end (or a time-out) and collects its
// standard output. Blocking; for worker threads. Arguments are passed as a
// list, never through a shell.
namespace CommandRunner {

struct Outcome {
    bool started = false;   // false: not found or not executable
    bool timedOut = false;  // killed after the time-out
    int exitCode = -1;      // meaningful when started, not timed out and not crashed
    bool crashed = false;
    QByteArray output;

    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

Outcome run(const QString &program, const QStringList &arguments, int timeoutMs = 10000);

}  // namespace CommandRunner
