#pragma once

// This test process's memory, for tests that bound what a hostile input may
// cost.

#include <QFile>
#include <QtGlobal>

#include <sys/resource.h>
#include <unistd.h>

namespace ProcessMemory {

// The peak resident memory so far.
inline qint64 peakResidentBytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// The resident memory now.
inline qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

}  // namespace ProcessMemory
