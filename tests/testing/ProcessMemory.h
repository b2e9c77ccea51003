#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// This process's resident memory in MiB, as the kernel counts it (VmRSS);
// -1 when it can't be read.
inline double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}
