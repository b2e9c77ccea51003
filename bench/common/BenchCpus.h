#pragma once

#include <QString>
#include <QStringList>

#include <sched.h>

// The two cores a bench pins its timed processes to: QUIBRA_BENCH_CPUS
// ("2,3") when set, else the first two this process may run on, so a bench
// started under `taskset -c 2-7` stays inside that set.
inline QString benchCpus() {
    const QString chosen = qEnvironmentVariable("QUIBRA_BENCH_CPUS");
    if (!chosen.isEmpty()) return chosen;
    cpu_set_t set;
    CPU_ZERO(&set);
    QStringList cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
            if (CPU_ISSET(cpu, &set)) cpus << QString::number(cpu);
        }
    }
    return cpus.isEmpty() ? QStringLiteral("0,1") : cpus.join(',');
}
