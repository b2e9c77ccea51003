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

double runOnce(const QStringList &arguments, bool quitWhenReady) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (quitWhenReady) env.insert(QStringLiteral("QUIBRA_QUIT_WHEN_READY"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(QUIBRA_BINARY), arguments);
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

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    constexpr int kRuns = 9;
    runOnce({}, true);  // warm-up: caches, fonts
    std::vector<double> ready, floor;
    for (int i = 0; i < kRuns; ++i) {
        ready.push_back(runOnce({}, true));
        floor.push_back(runOnce({QStringLiteral("--version")}, false));
    }
    const double readyMs = median(ready);
    const double floorMs = median(floor);
    std::printf("start to tray ready (and exit): median %.0fms over %d runs\n", readyMs, kRuns);
    std::printf("process floor (--version):      median %.0fms\n", floorMs);
    std::printf("ratio ready/floor:              %.1f\n", readyMs / floorMs);

    QProcess idle;
    idle.start(QStringLiteral(QUIBRA_BINARY), {});
    if (!idle.waitForStarted(5000)) return 1;
    QThread::sleep(2);
    std::printf("idle resident memory:           %ld KiB\n", residentKiB(idle.processId()));
    idle.terminate();
    idle.waitForFinished(5000);
    return 0;
}
