// Capture figures of the whole application, timed from outside as a user's
// shortcut would start them, against peers started the same way:
//
//  - full snip to PNG on disk: `quibra --action full-snip` (a client process
//    handing the request to the running instance) and the application's
//    global shortcut (pressed through XTest), until a complete PNG is in the
//    vault's folder; against `scrot` and `maim` writing the same screen,
//    each a new process, until it exits. Every output is checked: the peer
//    exited 0 and its file decodes at the screen's size, ours likewise.
//    With QUIBRA_BENCH_BASELINE=<another quibra binary> its `--action`
//    snips join the same rounds; each build's instance runs on a session
//    bus of its own, side by side, so neither is restarted for the other.
//    After each of our captures the next contestant waits for the work
//    that follows it in the application (the vault's text recognition,
//    the card, the thumbnail) to end, by the recognition's log line and then
//    no CPU used for 300 ms: each contestant starts on a quiet machine.
//  - area overlay on screen, by `quibra --action area-snip` against
//    `flameshot gui`, each a client process: warm (the instance already
//    showed an overlay), the first request after the instance started and
//    went idle, and a launch (no instance runs; the client starts one).
//    flameshot gets the same three: requests to its own running instance
//    (`flameshot` with no arguments) and a `flameshot gui` with none
//    running. "On screen" is another client reading the pixels dimmed.
//    "Went idle" is no CPU used for a second by the instance, then none for
//    300 ms by the X server, for ours and flameshot alike: work either does
//    once idle after start is done before the first request.
//    QUIBRA_BENCH_BASELINE=<another quibra binary> adds its launch, first and
//    warm requests to the same rounds (a build before a change, measured in the
//    same minutes), printed below the rows.
//
// Runs are interleaved, each round starting with another contestant.
#include "capture/WholeProcessFigures.h"

#include "capture/AppProcess.h"
#include "capture/ScreenProbe.h"
#include "common/BenchRow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>

namespace WholeProcessFigures {

namespace {

// Presses and releases keys (X keysyms, in order; released in reverse)
// through XTest, as a keyboard would.
void pressKeys(std::initializer_list<xcb_keysym_t> keysyms) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    std::vector<xcb_keycode_t> codes;
    for (xcb_keysym_t sym : keysyms) {
        xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, sym);
        if (found) codes.push_back(found[0]);
        std::free(found);
    }
    for (xcb_keycode_t code : codes) xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, root, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
}

bool pngOfSize(const QString &path, const QSize &size) {
    QImageReader reader(path);
    return reader.size() == size && !reader.read().isNull();
}

// A peer writing the screen to `target` as a new process: its wall time
// until exit, or -1 (with the reason) when it failed or wrote no such image.
double peerRun(const QString &program, const QStringList &arguments, const QString &target, const QSize &size,
               QString *why) {
    QFile::remove(target);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool finished = process.waitForFinished(30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = QStringLiteral("failed: ") + QString::fromUtf8(process.readAll()).simplified().left(120);
        return -1;
    }
    if (!pngOfSize(target, size)) {
        *why = QStringLiteral("wrote no %1x%2 image").arg(size.width()).arg(size.height());
        return -1;
    }
    return ms;
}

// Ends the instance that owns the bus name (one a client started, which is
// no child of ours).
void stopInstance() {
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const auto pid = bus->servicePid(QStringLiteral("com.dervan.quibra"));
    if (!pid.isValid()) return;
    ::kill(pid_t(pid.value()), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    while (instanceRunning() && timer.elapsed() < 5000) QThread::msleep(5);
    if (instanceRunning()) ::kill(pid_t(pid.value()), SIGKILL);
}

// Waits for the pixel at `spot` to be `before` dimmed; ms since `timer`
// started, or -1.
double untilDimmed(ScreenProbe &probe, const QPoint &spot, quint32 before, const QElapsedTimer &timer,
                   int timeoutMs = 10000) {
    while (timer.elapsed() < timeoutMs) {
        if (dimmedFrom(before, probe.pixel(spot))) return timer.nsecsElapsed() / 1e6;
        QThread::usleep(200);
    }
    return -1;
}

void untilRestored(ScreenProbe &probe, const QPoint &spot, quint32 before) {
    QElapsedTimer timer;
    timer.start();
    while (probe.pixel(spot) != before && timer.elapsed() < 5000) QThread::msleep(2);
}

QString sizeLabel(const QSize &size) {
    return size.height() >= 2160 ? QStringLiteral("4K") : QStringLiteral("%1p").arg(size.height());
}

}  // namespace

namespace {

// CPU (user + system) of the children this process has reaped, in ms.
double reapedChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double ticksToMs(long long ticks) {
    return ticks < 0 ? -1 : ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// One measured run: time to the file and the CPU spent on it (-1: failed).
struct Taken {
    double ms = -1;
    double cpuMs = -1;
};

// The mean: CPU is read in clock ticks (10 ms), so only the sum over the
// runs is fine enough.
double meanOf(const std::vector<double> &values) {
    if (values.empty()) return -1;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / double(values.size());
}

// The running application of each build, side by side: each has a session
// bus and runtime folder of its own, so both are the single instance of
// their session and neither is stopped for the other; every contestant's
// snip is taken on a warm instance, as a user's is. Each is started on its
// first use and takes one snip to warm up first (the first snip of a process
// maps the encoder and the vault).
class Instances {
public:
    AppProcess *of(const QString &binary) {
        Instance &instance = m_instances[binary];
        if (instance.app) return instance.app.get();
        auto app = std::make_unique<AppProcess>(binary, AppProcess::Bus::own);
        if (!app->start()) return nullptr;
        app->markSeen();
        QProcess warmUp;
        app->startAction(warmUp, QStringLiteral("full-snip"));
        if (!app->waitNewCapture()) return nullptr;
        warmUp.waitForFinished(5000);
        instance.captures = 1;
        if (!app->waitFollowUpDone(instance.captures)) return nullptr;
        instance.app = std::move(app);
        return instance.app.get();
    }
    // The settle pause after a capture of `binary`'s: its follow-up work ended.
    bool settled(const QString &binary) {
        Instance &instance = m_instances[binary];
        return instance.app && instance.app->waitFollowUpDone(++instance.captures);
    }

private:
    struct Instance {
        std::unique_ptr<AppProcess> app;
        int captures = 0;
    };
    std::map<QString, Instance> m_instances;
};

}  // namespace

void fullSnipToDisk(const QSize &size, const QString &quibra, const QString &dir, int runs) {
    Instances instances;
    const QString baseline = qEnvironmentVariable("QUIBRA_BENCH_BASELINE");
    const auto byAction = [&](const QString &binary) {
        return [&, binary](QString *why) -> Taken {
            AppProcess *app = instances.of(binary);
            if (!app) {
                *why = QStringLiteral("did not start or its first snip failed");
                return {};
            }
            const auto taken = app->timedAction(QStringLiteral("full-snip"));
            if (!taken.file || !taken.clientOk || !pngOfSize(*taken.file, size)) {
                *why = QStringLiteral("no complete capture");
                return {};
            }
            if (!instances.settled(binary)) {
                *why = QStringLiteral("the work after the capture did not end (no recognition logged)");
                return {};
            }
            return {taken.ms, ticksToMs(taken.cpuTicks)};
        };
    };
    const auto peer = [&](const QString &program, const QStringList &arguments, const QString &target) {
        return [=](QString *why) -> Taken {
            const double cpu = reapedChildrenCpuMs();
            const double ms = peerRun(program, arguments, target, size, why);
            return {ms, ms < 0 ? -1 : reapedChildrenCpuMs() - cpu};
        };
    };
    std::vector<std::pair<QString, std::function<Taken(QString *)>>> contestants = {
        {QStringLiteral("quibra --action"), byAction(quibra)},
        {QStringLiteral("quibra hot key"),
         [&](QString *why) -> Taken {
             AppProcess *app = instances.of(quibra);
             if (!app) {
                 *why = QStringLiteral("did not start or its first snip failed");
                 return {};
             }
             app->markSeen();
             const long long ticks = cpuTicks(app->pid());
             QElapsedTimer timer;
             timer.start();
             pressKeys({XK_Control_L, XK_Super_L, XK_c});  // the default Full Screen Snip shortcut
             const auto file = app->waitNewCapture(5000);
             const double ms = timer.nsecsElapsed() / 1e6;
             const long long cpu = cpuTicks(app->pid()) - ticks;
             if (!file || !pngOfSize(*file, size)) {
                 *why = QStringLiteral("no capture (shortcut not grabbed?)");
                 return {};
             }
             if (!instances.settled(quibra)) {
                 *why = QStringLiteral("the work after the capture did not end (no recognition logged)");
                 return {};
             }
             return {ms, ticksToMs(cpu)};
         }},
        {QStringLiteral("scrot"),
         peer(QStringLiteral("scrot"), {QStringLiteral("-o"), dir + QStringLiteral("/scrot.png")},
              dir + QStringLiteral("/scrot.png"))},
        {QStringLiteral("maim"),
         peer(QStringLiteral("maim"), {dir + QStringLiteral("/maim.png")}, dir + QStringLiteral("/maim.png"))},
    };
    if (!baseline.isEmpty()) contestants.push_back({QStringLiteral("baseline --action"), byAction(baseline)});

    std::map<QString, std::vector<double>> times, cpu;
    std::map<QString, QString> failures;
    for (int run = 0; run < runs; ++run) {
        for (size_t k = 0; k < contestants.size(); ++k) {
            const auto &[name, measure] = contestants[(k + size_t(run)) % contestants.size()];
            if (failures.count(name)) continue;
            QString why;
            const Taken taken = measure(&why);
            if (taken.ms < 0) {
                failures[name] = why;
            } else {
                times[name].push_back(taken.ms);
                if (taken.cpuMs >= 0) cpu[name].push_back(taken.cpuMs);
            }
        }
    }
    instances = Instances();
    const QString label = sizeLabel(size);
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_SAMPLES") == 1) {
        // Round by round, in the rounds' order (a contestant that failed has fewer).
        for (const auto &[name, values] : times) {
            std::printf("  samples %s %s ms:", qPrintable(label), qPrintable(name));
            for (double v : values) std::printf(" %.1f", v);
            std::printf("\n");
        }
    }
    for (const auto &[name, reason] : failures) std::printf("  %s: %s\n", qPrintable(name), qPrintable(reason));
    const double scrot = medianOf(times[QStringLiteral("scrot")]);
    const double maim = medianOf(times[QStringLiteral("maim")]);
    const double scrotCpu = meanOf(cpu[QStringLiteral("scrot")]);
    QStringList ours = {QStringLiteral("quibra hot key"), QStringLiteral("quibra --action")};
    if (!baseline.isEmpty()) ours << QStringLiteral("baseline --action");
    for (const QString &name : ours) {
        const bool failed = failures.count(name);
        const double ms = failed ? -1 : medianOf(times[name]);
        const QString who =
            name.startsWith(QLatin1String("baseline")) ? QStringLiteral("build before, --action") : name.mid(7);
        const std::string measure =
            QStringLiteral("full snip to PNG on disk %1, %2 (quiet app: follow-up work of the last snip ended)")
                .arg(label, who)
                .toStdString();
        benchRow(measure + " vs scrot", msText(ms), msText(scrot), ratioOf(ms, scrot));
        benchRow(measure + " vs maim", msText(ms), msText(maim), ratioOf(ms, maim));
        const double cpuMs = failed ? -1 : meanOf(cpu[name]);
        benchRow(QStringLiteral("full snip CPU %1, %2: the instance from the request to its PNG, mean of %3 vs scrot "
                                "(whole process)")
                     .arg(label, who)
                     .arg(cpu[name].size())
                     .toStdString(),
                 msText(cpuMs), msText(scrotCpu), ratioOf(cpuMs, scrotCpu));
    }
}

namespace {

constexpr int kIdleQuietMs = 1000;

// Waits for the X server of the display to go idle too (its pid comes from
// the parent that started it), so work it does for an instance that just
// started is not counted in the first request.
void waitServerIdle() {
    const qint64 server = qEnvironmentVariableIntValue("QUIBRA_BENCH_XSERVER_PID");
    if (server > 0) waitProcessIdle(server, 20000);
}

// flameshot's own single instance: `flameshot` with no arguments stays
// running, and `flameshot gui` clients hand it their request over the bus.
class FlameshotDaemon {
public:
    ~FlameshotDaemon() { stop(); }
    bool start() {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("flameshot"), QStringList());
        if (!m_process.waitForStarted(10000)) return false;
        QElapsedTimer timer;
        timer.start();
        while (!busNameOwned(kName)) {
            if (timer.elapsed() > 20000 || m_process.state() != QProcess::Running) return false;
            QThread::msleep(5);
        }
        const bool idle = waitProcessIdle(m_process.processId(), 20000, kIdleQuietMs);
        waitServerIdle();
        return idle;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        QElapsedTimer timer;
        timer.start();
        while (busNameOwned(kName) && timer.elapsed() < 3000) QThread::msleep(5);
    }

    inline static const QString kName = QStringLiteral("org.flameshot.Flameshot");

private:
    QProcess m_process;
};

// How long `request` (which starts a client process) takes to dim the
// screen at `spot`; the overlay is then closed with Escape and the screen
// waited for. -1 when no overlay came. `beforeEscape`, when given, runs
// once the screen is dimmed, before the Escape (the application's own
// account of the selection comes after its first paint, which may land
// after the frozen picture dimmed the screen).
double overlayRequest(ScreenProbe &probe, const QPoint &spot, const std::function<void(QProcess &)> &request,
                      const std::function<void()> &beforeEscape = {}) {
    const quint32 before = probe.pixel(spot);
    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    request(client);
    const double ms = untilDimmed(probe, spot, before, timer);
    if (ms >= 0 && beforeEscape) beforeEscape();
    if (ms >= 0) pressKeys({XK_Escape});
    untilRestored(probe, spot, before);
    if (!client.waitForFinished(5000)) {
        client.kill();
        client.waitForFinished(2000);
    }
    return ms;
}

}  // namespace

void overlayOnScreen(const QSize &size, const QString &quibra, int runs) {
    ScreenProbe probe;
    const QPoint spot(size.width() * 3 / 4, size.height() / 20);
    std::map<QString, std::vector<double>> times;
    std::map<QString, QString> failures;
    const auto record = [&](const QString &name, double ms) {
        if (ms < 0)
            failures[name] = QStringLiteral("no overlay");
        else
            times[name].push_back(ms);
    };
    // What the application's log says of each first selection: when its
    // frozen frame and its first paint were done after the request came in.
    std::map<QString, std::vector<double>> trace;
    const QRegularExpression frozenAt(QStringLiteral("frozen frame (\\d+)ms"));
    const QRegularExpression paintedAt(QStringLiteral("(?:painted|on screen) (\\d+)ms"));
    const auto readTrace = [&](const AppProcess &app, const QString &prefix) {
        const QStringList lines = app.logLines(QStringLiteral("area selection shown"));
        if (lines.isEmpty()) return;
        if (const auto m = frozenAt.match(lines.back()); m.hasMatch())
            trace[prefix + QStringLiteral("frozen")].push_back(m.captured(1).toDouble());
        if (const auto m = paintedAt.match(lines.back()); m.hasMatch())
            trace[prefix + QStringLiteral("painted")].push_back(m.captured(1).toDouble());
    };
    // An instance (of `binary`) that started and went idle: the first
    // request after launch, then two warm ones.
    const auto runningAndIdle = [&](const QString &binary, const QString &prefix) {
        AppProcess app(binary);
        if (!app.start(20000, kIdleQuietMs)) {
            failures[prefix + QStringLiteral("first")] = QStringLiteral("did not start");
            return;
        }
        waitServerIdle();
        const auto action = [&](QProcess &client) { app.startAction(client, QStringLiteral("area-snip")); };
        // The selection's log line is written once its overlays are painted:
        // an Escape before that ends it without one.
        const auto untilLogged = [&] {
            QElapsedTimer waited;
            waited.start();
            while (app.logLines(QStringLiteral("area selection shown")).isEmpty() && waited.elapsed() < 3000)
                QThread::msleep(5);
        };
        record(prefix + QStringLiteral("first"), overlayRequest(probe, spot, action, untilLogged));
        readTrace(app, prefix);
        for (int i = 0; i < 2; ++i) record(prefix + QStringLiteral("warm"), overlayRequest(probe, spot, action));
        app.stop();
    };
    const QString baseline = qEnvironmentVariable("QUIBRA_BENCH_BASELINE");
    const bool haveFlameshot = !QStandardPaths::findExecutable(QStringLiteral("flameshot")).isEmpty();
    const auto flameshotGui = [](QProcess &client) {
        client.start(QStringLiteral("flameshot"), {QStringLiteral("gui")});
    };
    // A build launched by the request: the client starts the application.
    const auto launched = [&](const QString &binary, const QString &name) {
        AppProcess env(binary);
        // The selection's log line is written once its overlays are painted.
        const auto untilLogged = [&] {
            QElapsedTimer waited;
            waited.start();
            while (env.logLines(QStringLiteral("area selection shown")).isEmpty() && waited.elapsed() < 3000)
                QThread::msleep(5);
        };
        record(name, overlayRequest(
                         probe, spot, [&](QProcess &client) { env.startAction(client, QStringLiteral("area-snip")); },
                         untilLogged));
        readTrace(env, name + QLatin1Char(' '));
        stopInstance();  // the client became the application
    };
    // Each contestant leaves no instance behind, so the next one starts as
    // on a fresh login. An instance that started and went idle gets three
    // requests: the first after launch, then two warm ones.
    std::vector<std::function<void()>> contestants = {
        [&] { launched(quibra, QStringLiteral("launch")); },
        [&] { runningAndIdle(quibra, QString()); },
        [&] {  // flameshot gui with no flameshot running: it starts one of its own
            if (!haveFlameshot) return;
            record(QStringLiteral("flameshot launch"), overlayRequest(probe, spot, flameshotGui));
            // The next contestant's flameshot must not find this one's name.
            QElapsedTimer gone;
            gone.start();
            while (busNameOwned(FlameshotDaemon::kName) && gone.elapsed() < 5000) QThread::msleep(5);
        },
        [&] {  // flameshot gui handed to a flameshot that started and went idle
            if (!haveFlameshot) return;
            FlameshotDaemon daemon;
            if (!daemon.start()) {
                failures[QStringLiteral("flameshot first")] = QStringLiteral("flameshot did not start");
                return;
            }
            record(QStringLiteral("flameshot first"), overlayRequest(probe, spot, flameshotGui));
            for (int i = 0; i < 2; ++i)
                record(QStringLiteral("flameshot warm"), overlayRequest(probe, spot, flameshotGui));
        },
    };
    if (!baseline.isEmpty()) {
        contestants.push_back([&] { runningAndIdle(baseline, QStringLiteral("baseline ")); });
        contestants.push_back([&] { launched(baseline, QStringLiteral("baseline launch")); });
    }
    for (int run = 0; run < runs; ++run) {
        for (size_t k = 0; k < contestants.size(); ++k) contestants[(k + size_t(run)) % contestants.size()]();
    }
    for (const auto &[name, reason] : failures)
        std::printf("  overlay, %s: %s\n", qPrintable(name), qPrintable(reason));
    if (qEnvironmentVariableIntValue("QUIBRA_BENCH_SAMPLES") == 1) {
        for (const auto *figures : {&times, &trace}) {
            for (const auto &[name, values] : *figures) {
                std::printf("  samples overlay %s ms:", qPrintable(name));
                for (double v : values) std::printf(" %.1f", v);
                std::printf("\n");
            }
        }
    }
    const auto medianFor = [&](const QString &name) { return failures.count(name) ? -1.0 : medianOf(times[name]); };
    const std::string label = sizeLabel(size).toStdString();
    const struct {
        const char *ours, *peer, *measure;
    } rows[] = {
        {"warm", "flameshot warm", ", warm (--action) vs flameshot gui to its running instance"},
        {"first", "flameshot first", ", first after launch (--action) vs flameshot gui to its idle instance"},
        {"launch", "flameshot launch", ", launch with --action vs flameshot gui starting"},
    };
    for (const auto &r : rows) {
        const double ours = medianFor(QLatin1String(r.ours)), peer = medianFor(QLatin1String(r.peer));
        benchRow("area overlay on screen " + label + r.measure, msText(ours), msText(peer), ratioOf(ours, peer));
    }
    const auto traceText = [&](const QString &name) {
        return trace.count(name) ? msText(medianOf(trace[name])) : std::string("-");
    };
    std::printf(
        "  in the application, first after launch, from the request's arrival: frozen frame on screen %s, "
        "overlay painted %s\n",
        traceText(QStringLiteral("frozen")).c_str(), traceText(QStringLiteral("painted")).c_str());
    std::printf(
        "  in the application, launch with --action, from the request's arrival: frozen frame on screen %s, "
        "overlay painted %s\n",
        traceText(QStringLiteral("launch frozen")).c_str(), traceText(QStringLiteral("launch painted")).c_str());
    if (!baseline.isEmpty()) {
        std::printf(
            "  baseline build %s: launch with --action %s, first after launch %s, warm %s; in the application: "
            "painted %s (first), %s (launch)\n",
            qPrintable(baseline), msText(medianFor(QStringLiteral("baseline launch"))).c_str(),
            msText(medianFor(QStringLiteral("baseline first"))).c_str(),
            msText(medianFor(QStringLiteral("baseline warm"))).c_str(),
            traceText(QStringLiteral("baseline painted")).c_str(),
            traceText(QStringLiteral("baseline launch painted")).c_str());
    }
}

}  // namespace WholeProcessFigures
