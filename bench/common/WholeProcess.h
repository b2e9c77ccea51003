#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// A whole process run to its end, as a peer's command line is timed: wall
// time from the fork, CPU time (user + system), peak resident memory (the
// kernel's high-water mark), its standard output, and whether it exited 0.
struct WholeProcessRun {
    double ms = -1;
    double cpuMs = -1;
    double peakMiB = -1;
    QByteArray output;
    bool ok = false;
};

// Runs `argv` (searched on PATH); `withErrors` also captures its standard
// error into `output`.
inline WholeProcessRun runWholeProcess(const QList<QByteArray> &argv, bool withErrors = false) {
    WholeProcessRun run;
    int out[2];
    if (argv.isEmpty() || pipe(out) != 0) return run;
    std::vector<char *> args;
    for (const QByteArray &a : argv) args.push_back(const_cast<char *>(a.constData()));
    args.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        if (withErrors) dup2(out[1], 2);
        close(out[0]);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, int(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.ms = timer.nsecsElapsed() / 1e6;
    run.cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
