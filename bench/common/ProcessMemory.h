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
