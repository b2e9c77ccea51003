/*
 * Runs a child process synchronously and fills the Outcome step by step, so an early return leaves
 * the later fields at their defaults.
 */
#include "platform/desktop/CommandRunner.h"

#include <QProcess>

namespace CommandRunner {

Outcome run(const QString &program, const QStringList &arguments, int timeoutMs) {
    Outcome outcome;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) return outcome;
    outcome.started = true;
    // Starting and finishing each get the full time-out, so a call can block for about twice
    // timeoutMs.
    if (!process.waitForFinished(timeoutMs)) {
        outcome.timedOut = true;
        process.kill();
        // Collects the killed child before QProcess is destroyed.
        process.waitForFinished(1000);
        return outcome;
    }
    // waitForFinished reads the pipe as it fills, so long outputs never stall.
    outcome.output = process.readAllStandardOutput();
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process.exitCode();
    return outcome;
}

}  // namespace CommandRunner
