// Start-up figures of the whole application beside flameshot, a tray
// screenshot tool of the same kind (Qt, single instance, tray icon):
//
//   --version          a whole process that answers and exits: wall time,
//                      CPU time (user + system) and peak resident memory
//   forward            ours only: `quibra --action capture-vault` handed to a
//                      running instance (the client's whole round trip)
//   start to tray      from the fork to the icon docked in an XEmbed tray
//                      (trayer, started here when no tray runs): the moment
//                      trayer's panel grows by the icon; beside it the CPU
//                      time the main thread had used by then, which a loaded
//                      machine stretches far less than the wall time
//   idle memory        3 s after start, of that instance: resident (RSS, and
//                      how much of it is mapped files), proportional (PSS:
//                      shared library pages divided among the processes
//                      that map them) and private pages, each a row
//
// flameshot runs with its start-up message off (showStartupLaunchMessage=
// false in a config folder of its own): with no notification service it
// would pop its own balloon window at every start, and carry it in its
// idle memory, which no tray tool a user runs every day does.
//   start to ready     ours only (flameshot has no such signal): start-up
//                      through the first turns of the event loop, then exit
//
// QUIBRA_BENCH_TRAY_RUNS=N measures start to tray alone, N runs of each,
// each stopped as soon as its icon docked: on a loaded machine, where one
// run's figure can be twice another's, many runs in little time.
//
// Runs are interleaved (ours, peer, ours, ...), 9 of each, medians printed;
// every run's exit status and output are checked, so a peer that failed or
// timed out is reported instead of timed. An earlier build of quibra can be
// given as the first argument; it then takes the peer's place beside ours.
//
// Needs a display and a session bus: run inside scripts/test-session.

#include "common/BenchRow.h"
#include "common/ProcessMemory.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 9;

struct ProcessRun {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    int status = -1;
    std::string output;
};

// In a forked child: runs `argv` with `env` added, or exits with 127.
[[noreturn]] void execWith(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Runs `argv` to its end (killed after `timeoutMs`), its stdout captured.
std::optional<ProcessRun> runToEnd(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                                   int timeoutMs = 20000) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execWith(argv, env);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    ProcessRun run;
    int status = 0;
    rusage usage{};
    for (;;) {
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) run.output.append(buffer, size_t(n));
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(timeoutMs)) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.status = -2;
            close(out[0]);
            return run;
        }
        if (n <= 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(n));
    close(out[0]);
    run.cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

pid_t startDetached(const std::vector<std::string> &argv, const std::vector<std::string> &env = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execWith(argv, env);
    }
    return pid;
}

bool stillRunning(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 500 && stillRunning(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stillRunning(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// "RssFile:" of a process, in MiB.
double statusMiB(pid_t pid, const char *field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').at(0).toDouble() / 1024;
    }
    return -1;
}

// CPU time the process's main thread has used so far, in ms (the scheduler's
// own count, in nanoseconds); -1 when it can't be read.
double mainThreadCpuMs(pid_t pid) {
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const double ns = schedstat.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? ns / 1e6 : -1;
}

int mappedLibraries(pid_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    std::vector<QByteArray> names;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int at = line.indexOf('/');
        if (at >= 0 && line.contains(".so")) names.push_back(line.mid(at));
    }
    std::sort(names.begin(), names.end());
    return int(std::unique(names.begin(), names.end()) - names.begin());
}

// trayer's panel, whose width grows by each icon it docks.
class TrayPanel {
public:
    TrayPanel() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~TrayPanel() { xcb_disconnect(m_connection); }

    bool find() {
        if (xcb_connection_has_error(m_connection)) return false;
        m_panel = search(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root);
        return m_panel != XCB_WINDOW_NONE;
    }
    int width() {
        xcb_get_geometry_reply_t *reply =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_panel), nullptr);
        const int w = reply ? reply->width : -1;
        free(reply);
        return w;
    }

private:
    bool isPanel(xcb_window_t window) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr);
        bool found = false;
        if (reply) {
            const std::string value(static_cast<const char *>(xcb_get_property_value(reply)),
                                    size_t(xcb_get_property_value_length(reply)));
            found = value == std::string("panel\0trayer\0", 13);
            free(reply);
        }
        return found;
    }
    xcb_window_t search(xcb_window_t window) {
        if (isPanel(window)) return window;
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        xcb_window_t found = XCB_WINDOW_NONE;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i)
                found = search(children[i]);
            free(tree);
        }
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_panel = XCB_WINDOW_NONE;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Side {
    std::string name;
    std::vector<std::string> program;  // the command that starts it
    std::vector<std::string> env;      // added to every run's environment
    std::vector<double> wall, cpu, peak, tray, trayCpu, idle, idlePss, idlePrivate, idleFile, libraries;
    int failures = 0;

    Side(std::string n, std::vector<std::string> p, std::vector<std::string> e = {})
        : name(std::move(n)), program(std::move(p)), env(std::move(e)) {}
};

void versionRun(Side &side) {
    std::vector<std::string> argv = side.program;
    argv.push_back("--version");
    const auto run = runToEnd(argv, side.env);
    if (!run || run->status != 0 || run->output.find_first_of("0123456789") == std::string::npos) {
        ++side.failures;
        return;
    }
    side.wall.push_back(run->wallMs);
    side.cpu.push_back(run->cpuMs);
    side.peak.push_back(run->peakMiB);
}

// Starts the program, times its icon's docking, reads its memory 3 s after
// the start (unless `dockOnly`), stops it and waits for the icon to leave the
// tray.
void trayRun(Side &side, TrayPanel &panel, bool dockOnly = false) {
    const int empty = panel.width();
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = startDetached(side.program, side.env);
    double dockedMs = -1;
    double dockedCpuMs = -1;
    while (dockedMs < 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
        if (panel.width() > empty) {
            dockedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            dockedCpuMs = mainThreadCpuMs(pid);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
    }
    if (!dockOnly) std::this_thread::sleep_until(started + std::chrono::seconds(3));
    if (dockedMs < 0 || !stillRunning(pid)) {
        ++side.failures;
        stop(pid);
        return;
    }
    side.tray.push_back(dockedMs);
    if (dockedCpuMs >= 0) side.trayCpu.push_back(dockedCpuMs);
    if (dockOnly) {
        stop(pid);
        for (int i = 0; i < 500 && panel.width() != empty; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    const ProcessFootprint footprint = processFootprint(pid);
    side.idle.push_back(footprint.rss);
    side.idlePss.push_back(footprint.pss);
    side.idlePrivate.push_back(footprint.privateMiB);
    side.idleFile.push_back(statusMiB(pid, "RssFile:"));
    side.libraries.push_back(mappedLibraries(pid));
    stop(pid);
    for (int i = 0; i < 500 && panel.width() != empty; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void row(const char *measure, double ours, double peer, const char *unit) {
    std::printf("| %-40s | %9.1f %-3s | %9.1f %-3s | %5.2f |\n", measure, ours, unit, peer, unit, ours / peer);
    const auto text = [unit](double v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.1f %s", v, unit);
        return std::string(t);
    };
    benchRow(measure, text(ours), text(peer), peer > 0 ? ours / peer : -1);
}

}  // namespace

int main(int argc, char *argv[]) {
    // QUIBRA_BENCH_OURS names another build to measure as ours (an earlier one, for before/after figures).
    const char *oursBinary = getenv("QUIBRA_BENCH_OURS") ? getenv("QUIBRA_BENCH_OURS") : QUIBRA_BINARY;
    Side ours("quibra", {oursBinary});
    // flameshot's settings in a folder of its own, its start-up message off.
    QTemporaryDir flameshotConfig;
    {
        QDir(flameshotConfig.path()).mkpath(QStringLiteral("flameshot"));
        QFile ini(flameshotConfig.filePath(QStringLiteral("flameshot/flameshot.ini")));
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[General]\nshowStartupLaunchMessage=false\n") < 0) {
            std::printf("could not write flameshot's settings\n");
            return 1;
        }
    }
    Side peer = argc > 1 ? Side("earlier quibra", {argv[1]})
                         : Side("flameshot", {"flameshot"},
                                {"XDG_CONFIG_HOME=" + QFile::encodeName(flameshotConfig.path()).toStdString()});
    // Each side gets its own settings and data, as on a fresh account.
    setenv("QT_QPA_PLATFORM", "xcb", 1);  // the test session's default is offscreen
    TrayPanel panel;
    pid_t trayer = -1;
    if (!panel.find()) {
        trayer =
            startDetached({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        for (int i = 0; i < 500 && !panel.find(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!panel.find()) {
            std::printf("no tray: trayer did not start\n");
            return 1;
        }
    }

    if (const int trayRuns = qEnvironmentVariableIntValue("QUIBRA_BENCH_TRAY_RUNS"); trayRuns > 0) {
        for (Side *side : {&ours, &peer}) trayRun(*side, panel, true);  // warm-up: page cache
        ours.tray.clear(), ours.trayCpu.clear(), peer.tray.clear(), peer.trayCpu.clear();
        for (int i = 0; i < trayRuns; ++i) {
            trayRun(ours, panel, true);
            trayRun(peer, panel, true);
        }
        if (trayer > 0) stop(trayer);
        std::printf("ours: %s, peer: %s; medians of %d interleaved runs\n", oursBinary, peer.program[0].c_str(),
                    trayRuns);
        row("start to tray icon docked (trayer)", median(ours.tray), median(peer.tray), "ms");
        row("  main thread CPU until then", median(ours.trayCpu), median(peer.trayCpu), "ms");
        if (ours.failures || peer.failures)
            std::printf("FAILED runs: ours %d, peer %d\n", ours.failures, peer.failures);
        return ours.failures || peer.failures ? 1 : 0;
    }

    for (Side *side : {&ours, &peer}) versionRun(*side);  // warm-up: page cache
    ours.wall.clear(), ours.cpu.clear(), ours.peak.clear(), peer.wall.clear(), peer.cpu.clear(), peer.peak.clear();
    for (int i = 0; i < kRuns; ++i) {
        versionRun(ours);
        versionRun(peer);
    }

    // Forwarding: an instance runs, each client hands it a request and exits.
    std::vector<double> forward;
    int forwardFailures = 0;
    {
        const pid_t instance = startDetached(ours.program);
        // A client started before the instance holds its socket would load
        // the whole app and could become the instance itself: wait for the
        // socket first.
        const char *runtime = getenv("XDG_RUNTIME_DIR");
        const std::string socketPath = std::string(runtime ? runtime : "") + "/quibra/instance.sock";
        struct stat info {};
        for (int i = 0; i < 3000 && stat(socketPath.c_str(), &info) != 0 && stillRunning(instance); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Until the instance answers; an instance that ended (it failed to
        // start) would turn every client into a new instance of its own.
        for (int i = 0; i < 100 && forward.empty() && stillRunning(instance); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::vector<std::string> client = ours.program;
            client.insert(client.end(), {"--action", "capture-vault"});
            const auto run = runToEnd(client, {}, 5000);
            if (run && run->status == 0) {
                for (int r = 0; r < kRuns; ++r) {
                    const auto timed = runToEnd(client);
                    if (timed && timed->status == 0)
                        forward.push_back(timed->wallMs);
                    else
                        ++forwardFailures;
                }
            }
        }
        if (forward.empty()) std::printf("forwarding: the instance did not start or answer\n");
        stop(instance);
    }

    // Start to ready, ours: QUIBRA_QUIT_WHEN_READY quits after the first turns
    // of the event loop.
    std::vector<double> ready;
    for (int i = 0; i < kRuns; ++i) {
        std::vector<std::string> env{"QUIBRA_QUIT_WHEN_READY=1"};
        const auto run = runToEnd(ours.program, env);
        if (run && run->status == 0) ready.push_back(run->wallMs);
    }

    for (int i = 0; i < kRuns; ++i) {
        trayRun(ours, panel);
        trayRun(peer, panel);
    }
    if (trayer > 0) stop(trayer);

    std::printf("ours: %s, peer: %s%s; medians of %d interleaved runs\n", oursBinary, peer.program[0].c_str(),
                argc > 1 ? "" : " (start-up message off)", kRuns);
    std::printf("| %-40s | %13s | %13s | %5s |\n", "measure", "ours", "peer", "ratio");
    row("--version, wall", median(ours.wall), median(peer.wall), "ms");
    row("--version, CPU", median(ours.cpu), median(peer.cpu), "ms");
    row("--version, peak memory", median(ours.peak), median(peer.peak), "MiB");
    row("start to tray icon docked (trayer)", median(ours.tray), median(peer.tray), "ms");
    row("  main thread CPU until then", median(ours.trayCpu), median(peer.trayCpu), "ms");
    row("idle resident memory after 3 s (RSS)", median(ours.idle), median(peer.idle), "MiB");
    row("  of it mapped files", median(ours.idleFile), median(peer.idleFile), "MiB");
    row("idle proportional memory after 3 s (PSS)", median(ours.idlePss), median(peer.idlePss), "MiB");
    row("idle private memory after 3 s", median(ours.idlePrivate), median(peer.idlePrivate), "MiB");
    row("  shared libraries mapped", median(ours.libraries), median(peer.libraries), "");
    std::printf("forwarding client (--action capture-vault): median %.1f ms over %zu runs%s\n", median(forward),
                forward.size(), forwardFailures ? " (some failed)" : "");
    std::printf("start to ready and exit (ours): median %.1f ms over %zu runs\n", median(ready), ready.size());
    if (ours.failures || peer.failures) {
        std::printf("FAILED runs: ours %d, peer %d (not timed)\n", ours.failures, peer.failures);
        return 1;
    }
    return forward.empty() || ready.empty() ? 1 : 0;
}
