// The Capture Vault window of the real program over 10,000 captures, on xcb:
// a running instance is handed `quibra --action capture-vault` and reports in
// its log how long the window took from being asked for until the paint that
// showed the first screen of captures with their thumbnails ("vault window
// first screen painted — N ms"). Each run is a new instance, so every
// opening is cold: no thumbnail in memory, the window built for the first
// time. Two series: the very first opening (the vault's small thumbnail
// files removed before each run, so every thumbnail decodes its capture, as
// for captures stored before the store kept those files), then later
// openings (the files the first made are kept; a capture stored now has
// them from the start).
// No peer has such a window: the medians are printed against the goal.
//
// Needs a display and a session bus: run inside scripts/test-session.
// QUIBRA_BENCH_QUICK=1 runs 3 times instead of 7 (QUIBRA_BENCH_RUNS=N: N
// times, e.g. 1 for interleaving two builds by hand); QUIBRA_BENCH_OURS names
// another build to measure (an earlier one, for before/after figures);
// QUIBRA_BENCH_VAULT_DIR keeps the seeded vault in that folder (seeded once,
// reused by later runs), for profiling an opening by hand.

#include "common/BenchRow.h"
#include "VaultSeed.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRecords = 10000;

QString binary() {
    const QString other = qEnvironmentVariable("QUIBRA_BENCH_OURS");
    return other.isEmpty() ? QStringLiteral(QUIBRA_BINARY) : other;
}

QString loadText() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : QString();
}

struct Instance {
    const QString home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;

    explicit Instance(const QString &root) : home(root) {
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + "/data");
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/config");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUIBRA_BACKENDS"), QStringLiteral("hotkeys=null"));
    }
    ~Instance() {
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
        process.waitForFinished(5000);
    }
    QByteArray log() const {
        QFile file(home + "/data/Quibra/Logs/quibra.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool start() {
        QFile::remove(home + "/data/Quibra/Logs/quibra.log");
        process.setProcessEnvironment(env);
        process.start(binary(), QStringList());
        return QTest::qWaitFor([this] { return log().contains("launch finished") && log().contains("scan —"); }, 60000);
    }
    // The window's own figure, or -1.
    double openVault() {
        QProcess client;
        client.setProcessEnvironment(env);
        client.start(binary(), {QStringLiteral("--action"), QStringLiteral("capture-vault")});
        if (!client.waitForFinished(15000) || client.exitCode() != 0) return -1;
        static const QRegularExpression line(QStringLiteral("vault window first screen painted — (\\d+)ms"));
        QRegularExpressionMatch match;
        if (!QTest::qWaitFor([&] { return (match = line.match(QString::fromUtf8(log()))).hasMatch(); }, 30000))
            return -1;
        return match.captured(1).toDouble();
    }
};

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // for drawing the seed pictures; the app runs on xcb
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("QUIBRA_BENCH_VAULT_DIR");
    const QDir root(kept.isEmpty() ? temporary.path() : kept);
    const QString saves = root.filePath(QStringLiteral("Saves"));
    if (!QFile::exists(root.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")))) {
        VaultSeed::seed(saves, root.filePath(QStringLiteral("data/Quibra")), kRecords);
        QSettings settings(root.filePath(QStringLiteral("config/Quibra/Quibra.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("recordingPath"), saves);
        settings.setValue(QStringLiteral("textRecognition"), false);
    }
    const int runs = qEnvironmentVariableIsSet("QUIBRA_BENCH_RUNS") ? qEnvironmentVariableIntValue("QUIBRA_BENCH_RUNS")
                     : qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") == 1 ? 3
                                                                               : 7;
    const QString thumbnailFiles = root.filePath(QStringLiteral("data/Quibra/CaptureHistory/Thumbnails"));
    int failures = 0;
    const auto series = [&](bool firstOpening) {
        std::vector<double> opened;
        for (int i = 0; i < runs; ++i) {
            if (firstOpening) QDir(thumbnailFiles).removeRecursively();
            Instance quibra(root.path());
            const double ms = quibra.start() ? quibra.openVault() : -1;
            if (ms < 0)
                ++failures;
            else
                opened.push_back(ms);
        }
        return opened;
    };
    for (const bool firstOpening : {true, false}) {
        const std::vector<double> opened = series(firstOpening);
        const double median = medianOf(opened);
        const char *which = firstOpening ? "first opening, no thumbnail files" : "thumbnail files kept";
        std::printf(
            "Capture Vault window of the running app, %d captures, xcb: open to first screen of thumbnails "
            "painted, cold, %s: median %.1f ms of %zu runs (goal 100 ms); load %s\n",
            kRecords, which, median, opened.size(), qPrintable(loadText()));
        benchRow(QStringLiteral("Capture Vault window (app, xcb), 10k records, open to first thumbnails, cold, %1, "
                                "vs goal")
                     .arg(QLatin1String(which))
                     .toStdString(),
                 msText(median), "goal 100.0 ms", ratioOf(median, 100.0));
    }
    if (failures) std::printf("FAILED runs: %d (no window figure in the log)\n", failures);
    return failures ? 1 : 0;
}
