#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// This process's memory from /proc/self/status: `field` is "VmRSS:" (now)
// or "VmHWM:" (peak since the last reset), in MiB; -1 when unreadable.
inline double statusMiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').at(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak ("VmHWM:") over from the current size.
inline bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A process's memory from /proc/PID/smaps_rollup, in MiB: resident (RSS),
// proportional (PSS: shared pages divided among the processes that map
// them) and private (pages no other process maps, clean or dirty). -1 each
// when unreadable.
struct ProcessFootprint {
    double rss = -1;
    double pss = -1;
    double privateMiB = -1;
};

inline ProcessFootprint processFootprint(qint64 pid) {
    ProcessFootprint footprint;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return footprint;
    double privateKiB = 0;
    int privateFields = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray field = line.left(colon);
        const double kiB = line.mid(colon + 1).trimmed().split(' ').at(0).toDouble();
        if (field == "Rss") footprint.rss = kiB / 1024.0;
        if (field == "Pss") footprint.pss = kiB / 1024.0;
        if (field == "Private_Clean" || field == "Private_Dirty") {
            privateKiB += kiB;
            ++privateFields;
        }
    }
    if (privateFields == 2) footprint.privateMiB = privateKiB / 1024.0;
    return footprint;
}
