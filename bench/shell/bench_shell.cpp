// Start-up time and idle memory of the whole application.
//
// Start-up: `quibra` with QUIBRA_QUIT_WHEN_READY runs the whole start-up
// (services, tray icon, the first delivery of every subscription) and quits;
// its wall time is the time from process start to a ready tray icon, plus an
// exit. Compared with `quibra --version`, the process floor of the same
// binary (loading the libraries), measured in the same run.
// Idle memory: the resident set of a running instance once it has idled for
// two seconds.
//
// With a second binary as argument (an earlier build, say), both are measured
// in the same run, runs interleaved, and the ratios printed.
//
// Needs a display and a session bus: run inside scripts/test-session.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double runOnce(const QString &binary, const QStringList &arguments, bool quitWhenReady) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (quitWhenReady) env.insert(QStringLiteral("QUIBRA_QUIT_WHEN_READY"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(binary, arguments);
    process.waitForFinished(30000);
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Figures {
    double readyMs = 0;
    double floorMs = 0;
    long idleKiB = 0;
};

long idleResident(const QString &binary) {
    QProcess idle;
    idle.start(binary, {});
    if (!idle.waitForStarted(5000)) return -1;
    QThread::sleep(2);
    const long kib = residentKiB(idle.processId());
    idle.terminate();
    idle.waitForFinished(5000);
    return kib;
}

void print(const char *name, const Figures &f, int runs) {
    std::printf("%s\n", name);
    std::printf("  start to tray ready (and exit): median %.0fms over %d runs\n", f.readyMs, runs);
    std::printf("  process floor (--version):      median %.0fms\n", f.floorMs);
    std::printf("  ratio ready/floor:              %.1f\n", f.readyMs / f.floorMs);
    std::printf("  idle resident memory:           %ld KiB\n", f.idleKiB);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    constexpr int kRuns = 9;
    QStringList binaries{QStringLiteral(QUIBRA_BINARY)};
    if (argc > 1) binaries << QString::fromLocal8Bit(argv[1]);
    std::vector<std::vector<double>> ready(binaries.size()), floor(binaries.size());
    for (const QString &binary : binaries) runOnce(binary, {}, true);  // warm-up: caches, fonts
    for (int i = 0; i < kRuns; ++i) {
        for (qsizetype b = 0; b < binaries.size(); ++b) {
            ready[b].push_back(runOnce(binaries[b], {}, true));
            floor[b].push_back(runOnce(binaries[b], {QStringLiteral("--version")}, false));
        }
    }
    std::vector<Figures> figures(binaries.size());
    for (qsizetype b = 0; b < binaries.size(); ++b) {
        figures[b] = {median(ready[b]), median(floor[b]), idleResident(binaries[b])};
        print(b == 0 ? "this build" : "peer", figures[b], kRuns);
    }
    if (binaries.size() > 1) {
        std::printf("this/peer: start %.3f, idle memory %.3f\n", figures[0].readyMs / figures[1].readyMs,
                    double(figures[0].idleKiB) / double(figures[1].idleKiB));
    }
    return 0;
}
