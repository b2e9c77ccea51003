// The Capture Vault window of the real program over 10,000 captures, on xcb:
// a running instance is handed `quibra --action capture-vault` and reports in
// its log how long the window took from the request reaching it until the
// paint that showed the first screen of captures with their thumbnails
// ("vault window first screen painted — N ms"). The bench also times the
// whole of it as the user sees it: from starting `quibra --action` to that
// paint (the log line's time stamp), which takes in the forwarding process.
// Each run is a new instance, so every opening is cold: no thumbnail in
// memory, the window built for the first time. Two series: the very first
// opening (the vault's small thumbnail files removed before each run, so
// every thumbnail decodes its capture, as for captures stored before the
// store kept those files), then later openings (the files the first made are
// kept; a capture stored now has them from the start).
// No peer has such a window: the medians are printed against the goal.
//
// Needs a display and a session bus: run inside scripts/test-session. A tray
// is started (trayer) when none runs: without one the app opens the window
// by itself at start, and no request would be timed.
// QUIBRA_BENCH_QUICK=1 runs 3 times instead of 7 (QUIBRA_BENCH_RUNS=N: N
// times); QUIBRA_BENCH_OURS names another build to measure, and
// QUIBRA_BENCH_BEFORE one to measure beside it, run for run in alternation
// (before/after figures taken in the same minutes); QUIBRA_BENCH_VAULT_DIR
// keeps the seeded vault in that folder (seeded once, reused by later runs),
// for profiling an opening by hand. An earlier build may count its own
// figure from another moment: compare builds by the whole figure.

#include "common/BenchRow.h"
#include "VaultSeed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Whether an XEmbed tray owns the display's first screen's tray selection.
bool trayRuns() {
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(xcb_connect(nullptr, nullptr),
                                                                               xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) return false;
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void *)> atom(
        xcb_intern_atom_reply(connection.get(), xcb_intern_atom(connection.get(), 1, sizeof name - 1, name), nullptr),
        std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void *)> owner(
        xcb_get_selection_owner_reply(connection.get(), xcb_get_selection_owner(connection.get(), atom->atom), nullptr),
        std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// One opening's figures, in milliseconds: the window's own (from the
// request reaching the app) and the whole (from starting the client).
struct Opening {
    double inApp = -1;
    double whole = -1;
    double firstPaint = -1;  // the window's first paint, pictures or not
};

struct Instance {
    const QString home;
    const QString program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;

    Instance(const QString &root, QString binary) : home(root), program(std::move(binary)) {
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
        process.start(program, QStringList());
        const bool started =
            QTest::qWaitFor([this] { return log().contains("launch finished") && log().contains("scan —"); }, 60000);
        // Without a tray the window opened by itself: no request to time.
        return started && !log().contains("Capture Vault window shown");
    }
    Opening openVault() {
        QProcess client;
        client.setProcessEnvironment(env);
        const QDateTime asked = QDateTime::currentDateTime();
        client.start(program, {QStringLiteral("--action"), QStringLiteral("capture-vault")});
        if (!client.waitForFinished(15000) || client.exitCode() != 0) return {};
        // The log's lines start with their local time, to the millisecond.
        static const QRegularExpression line(
            QStringLiteral("(?m)^(\\S+ \\S+) .*vault window first screen painted — (\\d+)ms"
                           "(?: \\(first paint at (\\d+)ms\\))?"));
        QRegularExpressionMatch match;
        if (!QTest::qWaitFor([&] { return (match = line.match(QString::fromUtf8(log()))).hasMatch(); }, 30000))
            return {};
        const QDateTime painted = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const double firstPaint = match.captured(3).isEmpty() ? -1 : match.captured(3).toDouble();
        return {match.captured(2).toDouble(), painted.isValid() ? double(asked.msecsTo(painted)) : -1, firstPaint};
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
    QProcess tray;
    if (!trayRuns()) {
        tray.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                    QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                    QStringLiteral("24")});
        if (!QTest::qWaitFor(trayRuns, 10000)) {
            std::printf("FAILED: no tray, and trayer did not start\n");
            return 1;
        }
    }
    const QString thumbnailFiles = root.filePath(QStringLiteral("data/Quibra/CaptureHistory/Thumbnails"));
    // The build measured, and an earlier one run in turn with it.
    QStringList builds{binary()};
    if (qEnvironmentVariableIsSet("QUIBRA_BENCH_BEFORE")) builds.prepend(qEnvironmentVariable("QUIBRA_BENCH_BEFORE"));
    int failures = 0;
    for (const bool firstOpening : {true, false}) {
        std::vector<std::vector<double>> inApp(size_t(builds.size())), whole(size_t(builds.size()));
        for (int i = 0; i < runs; ++i) {
            for (int b = 0; b < builds.size(); ++b) {
                if (firstOpening) QDir(thumbnailFiles).removeRecursively();
                Instance quibra(root.path(), builds[b]);
                const Opening opened = quibra.start() ? quibra.openVault() : Opening{};
                if (opened.inApp < 0 || opened.whole < 0) {
                    ++failures;
                    continue;
                }
                inApp[size_t(b)].push_back(opened.inApp);
                whole[size_t(b)].push_back(opened.whole);
                // The first paint (an earlier build may not log it) shows how
                // long the window waited for its pictures.
                std::printf(
                    "  %s run %d, %s: %.0f ms in the app (first paint at %.0f ms), %.0f ms from the client's start; "
                    "load %s\n",
                    firstOpening ? "first" : "later", i + 1, qPrintable(builds[b]), opened.inApp, opened.firstPaint,
                    opened.whole, qPrintable(loadText()));
            }
        }
        const char *which = firstOpening ? "first opening, no thumbnail files" : "thumbnail files kept";
        for (int b = 0; b < builds.size(); ++b) {
            const double app = medianOf(inApp[size_t(b)]);
            const double all = medianOf(whole[size_t(b)]);
            std::printf(
                "Capture Vault window of the running app, %d captures, xcb, cold, %s, %s: request to first screen "
                "of thumbnails painted, median %.1f ms in the app, %.1f ms from `quibra --action` started, of %zu "
                "runs (goal 100 ms); load %s\n",
                kRecords, which, qPrintable(builds[b]), app, all, inApp[size_t(b)].size(), qPrintable(loadText()));
        }
        // The table shows the build measured.
        const double app = medianOf(inApp.back());
        const double all = medianOf(whole.back());
        benchRow(QStringLiteral("Capture Vault window (app, xcb), 10k records, request to first thumbnails, cold, %1, "
                                "vs goal")
                     .arg(QLatin1String(which))
                     .toStdString(),
                 msText(app), "goal 100.0 ms", ratioOf(app, 100.0));
        benchRow(QStringLiteral("Capture Vault window (app, xcb), 10k records, `quibra --action` to first thumbnails, "
                                "cold, %1, vs goal")
                     .arg(QLatin1String(which))
                     .toStdString(),
                 msText(all), "goal 100.0 ms", ratioOf(all, 100.0));
    }
    tray.terminate();
    tray.waitForFinished(5000);
    if (failures) std::printf("FAILED runs: %d (no window figure in the log)\n", failures);
    return failures ? 1 : 0;
}
