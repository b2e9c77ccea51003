#pragma once

// This test process's memory, for tests that bound what a hostile input or a
// run of work may cost.

#include "testing/Sanitizers.h"

#include <QFile>
#include <QtGlobal>

#include <sys/resource.h>
#include <unistd.h>

namespace ProcessMemory {

// Whether resident figures tell what the code holds: not under a sanitizer
// (the address sanitizer keeps freed blocks resident in its quarantine, the
// thread sanitizer keeps shadow memory beside them).
inline constexpr bool kFiguresHold = !kSanitizer;

// The peak resident memory so far.
inline qint64 peakResidentBytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// The resident memory now (VmRSS); 0 when it can't be read.
inline qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// The resident anonymous memory now (RssAnon: heaps, stacks, private
// mappings; not the pages of loaded libraries); 0 when it can't be read.
inline qint64 residentAnonymousBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:")) return line.mid(8).simplified().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The same in MiB; -1 when it can't be read.
inline double residentMiB() {
    const qint64 bytes = residentBytes();
    return bytes > 0 ? double(bytes) / (1024.0 * 1024.0) : -1;
}

}  // namespace ProcessMemory
