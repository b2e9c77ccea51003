#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Child processes of the recording benchmark: a private Xvfb of any size,
// helper modes of the benchmark itself (the moving scene, the sync player)
// and the ffmpeg peer, with the CPU time each child used.
namespace BenchProcesses {

struct Child {
    pid_t pid = -1;
};

// Starts `program` with `arguments`; `cpus` non-empty pins it ("0,1").
Child spawn(const QString &program, const QStringList &arguments, const QString &cpus = {});
// Waits for the child; returns its user + system CPU seconds (-1 on error).
double wait(Child child, int *exitCode = nullptr, double *peakResidentMiB = nullptr);
// Asks the child to end (SIGTERM) and waits.
void stop(Child child);

// A private Xvfb of `size`, pinned to `cpus`; its display name is ":N".
// Empty name when no server could be started.
struct Display {
    Child child;
    QByteArray name;
};
Display startXvfb(const QSize &size, const QString &cpus);

// This process's CPU seconds so far (all threads).
double selfCpuSeconds();
// Pins this process (threads made afterwards inherit it); false on failure.
bool pinSelf(const QString &cpus);

}  // namespace BenchProcesses
