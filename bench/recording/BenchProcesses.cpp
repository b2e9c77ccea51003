/*
 * Runs helper programs as child processes and reports the CPU time they used. A child comes from
 * spawn() as a pid and has to be reaped once, by wait() or by stop(), which signals it first.
 * startXvfb() builds on these to bring up a private X server, whose child the caller then has to
 * stop.
 */
#include "BenchProcesses.h"

#include <QFile>
#include <QThread>

#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace BenchProcesses {

namespace {

double seconds(const timeval &t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

}  // namespace

Child spawn(const QString &program, const QStringList &arguments, const QString &cpus) {
    QStringList argv;
    // taskset sets the affinity and then executes the program in its own place, so the pid stays
    // that of the program being measured.
    if (!cpus.isEmpty())
        argv << "taskset"
             << "-c" << cpus;
    argv << program << arguments;
    std::vector<QByteArray> storage;
    for (const QString &a : argv) storage.push_back(a.toLocal8Bit());
    std::vector<char *> pointers;
    // These pointers reach into storage, so it must be filled completely before they are taken.
    for (QByteArray &a : storage) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    return {pid};
}

double wait(Child child, int *exitCode, double *peakResidentMiB) {
    if (child.pid <= 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child.pid, &status, 0, &usage) < 0) return -1;
    // A child ended by a signal has no exit status and gives -1; one that spawn() could not
    // execute gives 127.
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (peakResidentMiB) *peakResidentMiB = double(usage.ru_maxrss) / 1024;  // reported in KiB
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void stop(Child child) {
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    wait(child);
}

Display startXvfb(const QSize &size, const QString &cpus) {
    for (int n = 150; n < 200; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            continue;
        }
        Display display;
        display.child =
            spawn("Xvfb",
                  {QStringLiteral(":%1").arg(n), "-screen", "0",
                   QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), "-nolisten", "tcp", "-noreset"},
                  cpus);
        // 100 polls of 50 ms give the server about 5 s to make its socket; after that it is
        // stopped and the next number is tried.
        for (int i = 0; i < 100; ++i) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                display.name = QByteArray(":") + QByteArray::number(n);
                QThread::msleep(200);
                return display;
            }
            QThread::msleep(50);
        }
        stop(display.child);
    }
    return {};
}

double selfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool pinSelf(const QString &cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString &part : cpus.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int cpu = part.toInt(&ok);
        // Single numbers only: "0,2" sets bits 0 and 2, while a range such as "0-3" fails before
        // the affinity is touched.
        if (!ok) return false;
        CPU_SET(cpu, &set);
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace BenchProcesses
