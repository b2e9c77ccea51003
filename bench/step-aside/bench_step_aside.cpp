// What keeping our windows out of a full snip costs, with a real Chromium
// page below them on a desktop without a compositor: `quibra --action
// full-snip` (a client process handing the request to the running
// instance) until a complete PNG is in the vault's folder, with the Capture
// Vault window open over the page (it steps aside, the grab waits until
// Chromium has drawn again what it uncovered, and it comes back) against
// the same with the window minimised (nothing of ours on screen), and
// against scrot writing the same screen to a PNG. The three interleaved,
// each round starting with another one. Every capture is checked: a PNG at
// the screen's size whose part under the vault shows the page as the
// minimised run saw it. The step-aside's own time (withdraw, unmap and
// repaint waits) comes from the log. QUIBRA_BENCH_BASELINE=<another quibra
// binary> runs the same rounds with that build afterwards. Run on the test
// session's display (Xvfb with openbox, no compositor, no tray).
#include "capture/AppProcess.h"
#include "common/BenchRow.h"
#include "testing/ChromiumPage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr uint32_t kDesktop = 0x3366cc;
constexpr int kRuns = 15;

// Paints the desktop in one colour; the screen's size.
QSize paintDesktop(uint32_t rgb) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QSize size(screen->width_in_pixels, screen->height_in_pixels);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return size;
}

// Waits until the server shows the window (back after a step-aside).
bool waitViewable(const QString &window) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    bool viewable = false;
    while (!viewable && timer.elapsed() < 5000) {
        auto *reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window.toUInt()), nullptr);
        viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        if (!viewable) QThread::msleep(2);
    }
    xcb_disconnect(c);
    return viewable;
}

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString vaultWindow() {
    return run(QStringLiteral("xdotool"), {"search", "--name", "^Capture Vault$"}).section('\n', 0, 0);
}

// Pixels of `a` and `b` inside `area` that differ.
int differing(const QImage &a, const QImage &b, const QRect &area) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        for (int column = area.left(); column <= area.right(); ++column)
            count += x.pixel(column, row) != y.pixel(column, row);
    }
    return count;
}

// scrot writing the screen to a PNG, from start to exit.
double scrotOnce(const QString &file) {
    QElapsedTimer timer;
    timer.start();
    QProcess scrot;
    scrot.start(QStringLiteral("scrot"), {QStringLiteral("-o"), file});
    scrot.waitForFinished(20000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return scrot.exitStatus() == QProcess::NormalExit && scrot.exitCode() == 0 && QImage(file).isNull() == false ? ms
                                                                                                                 : -1;
}

struct Figures {
    double open = 0;
    double closed = 0;
    double scrot = 0;
    double asideMedian = 0;
    double asideWorst = 0;
    // Medians of the step-aside's phases (from its log line).
    double connections = 0;
    double offScreen = 0;
    double repaint = 0;
    int worstDiffering = 0;
    // Runs with the vault open whose picture did not show the page there.
    int blank = 0;
};

// `strict`: a run whose picture does not show the page where the vault stood
// fails the bench; otherwise it is counted.
std::optional<Figures> measure(const QString &binary, const QSize &size, const QString &scratch, bool strict) {
    AppProcess app(binary);
    if (!app.start()) {
        std::printf("quibra did not start\n");
        return std::nullopt;
    }
    QString vault;
    for (int i = 0; i < 50 && vault.isEmpty(); ++i) {
        vault = vaultWindow();
        if (vault.isEmpty()) QThread::msleep(100);
    }
    if (vault.isEmpty()) {
        std::printf("no Capture Vault window (a tray host runs?)\n");
        return std::nullopt;
    }
    // The place the window covers, read as the window manager placed it.
    const QString geometry = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", vault});
    const QRegularExpression field(QStringLiteral("(X|Y|WIDTH|HEIGHT)=(\\d+)"));
    std::map<QString, int> facts;
    for (auto match = field.globalMatch(geometry); match.hasNext();) {
        const auto m = match.next();
        facts[m.captured(1)] = m.captured(2).toInt();
    }
    const QRect covered =
        QRect(facts["X"], facts["Y"], facts["WIDTH"], facts["HEIGHT"]).intersected(QRect(QPoint(), size));

    QImage withoutOurs;
    Figures figures;
    auto fullSnip = [&](bool open, QString *why) {
        const AppProcess::TimedCapture timed = app.timedAction(QStringLiteral("full-snip"));
        const std::optional<QString> &file = timed.file;
        const double ms = timed.ms;
        const QImage image = file ? QImage(*file) : QImage();
        if (image.size() != size) {
            *why = file ? QStringLiteral("a capture of %1x%2").arg(image.width()).arg(image.height())
                        : QStringLiteral("no capture");
            return -1.0;
        }
        if (!open) withoutOurs = image;
        if (open && !withoutOurs.isNull()) {
            // Chromium's page where the vault stood, as drawn with nothing over it.
            const int differ = differing(image, withoutOurs, covered);
            figures.worstDiffering = std::max(figures.worstDiffering, differ);
            if (differ > covered.width() * covered.height() / 100 && !strict) {
                ++figures.blank;
            } else if (differ > covered.width() * covered.height() / 100) {
                image.save(scratch + QStringLiteral("/step-aside-failed.png"));
                *why = QStringLiteral("%1 pixels where the vault stood are not the page").arg(differ);
                return -1.0;
            }
        }
        return ms;
    };
    // The vault open in front of the page, or minimised; the windows'
    // repaint after the change is not part of the snip that follows.
    const auto showVault = [&](bool open) {
        if (open) {
            QProcess again;
            app.startAction(again, QStringLiteral("capture-vault"));
            again.waitForFinished(5000);
            run(QStringLiteral("xdotool"), {"windowactivate", "--sync", vault});
        } else {
            run(QStringLiteral("xdotool"), {"windowminimize", "--sync", vault});
        }
        app.waitIdle(3000, 100);
        QThread::msleep(300);
    };
    // Warm up: the first snips of a process map the encoder and the vault.
    QString why;
    for (const bool open : {false, true}) {
        showVault(open);
        if (fullSnip(open, &why) < 0) std::printf("warm-up: %s\n", qPrintable(why));
        if (open) waitViewable(vault);
    }

    figures.blank = 0;
    figures.worstDiffering = 0;
    std::map<int, std::vector<double>> times;
    int expectedAsides = 1;
    for (int round = 0; round < kRuns; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int which = (k + round) % 3;  // 0 vault open, 1 minimised, 2 scrot
            if (which == 2) {
                const double ms = scrotOnce(scratch + QStringLiteral("/scrot.png"));
                if (ms < 0) {
                    std::printf("scrot failed\n");
                    return std::nullopt;
                }
                times[2].push_back(ms);
                continue;
            }
            const bool open = which == 0;
            showVault(open);
            const QString started = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
            const double ms = fullSnip(open, &why);
            if (qEnvironmentVariableIsSet("QUIBRA_BENCH_LOG"))
                std::fprintf(stderr, "%s %s %.0f ms\n", open ? "open  " : "closed", qPrintable(started), ms);
            if (ms < 0) {
                std::printf("%s run failed: %s\n", open ? "vault open" : "vault minimised", qPrintable(why));
                return std::nullopt;
            }
            // Back on screen before the next round changes it.
            if (open && !waitViewable(vault)) {
                std::printf("the vault window did not come back\n");
                return std::nullopt;
            }
            expectedAsides += open ? 1 : 0;
            times[which].push_back(ms);
        }
    }
    // The log is written a moment later: counted once it has settled.
    QElapsedTimer settle;
    settle.start();
    while (app.logLines(QStringLiteral("own windows stepped aside")).size() < expectedAsides && settle.elapsed() < 3000)
        QThread::msleep(50);
    std::vector<double> asides;
    std::vector<double> connections;
    std::vector<double> offScreen;
    std::vector<double> repaint;
    const QRegularExpression waited(
        QStringLiteral("own windows stepped aside — 1 window, (\\d+)ms(?:, windows below repainted (\\d+)ms)?"));
    const QRegularExpression phases(QStringLiteral("\\(connections (\\d+)ms, off the screen (\\d+)ms\\)"));
    for (const QString &line : app.logLines(QStringLiteral("own windows stepped aside"))) {
        const auto m = waited.match(line);
        if (!m.hasMatch()) continue;
        asides.push_back(m.captured(1).toDouble() + m.captured(2).toDouble());
        repaint.push_back(m.captured(2).toDouble());
        if (const auto p = phases.match(line); p.hasMatch()) {
            connections.push_back(p.captured(1).toDouble());
            offScreen.push_back(p.captured(2).toDouble());
        }
    }
    if (const QString keep = qEnvironmentVariable("QUIBRA_BENCH_LOG"); !keep.isEmpty()) {
        QFile file(keep);
        if (file.open(QIODevice::Append)) file.write(app.logLines(QString()).join('\n').toUtf8() + '\n');
    }
    app.stop();
    if (asides.empty()) {
        std::printf("no step-aside logged\n");
        return std::nullopt;
    }
    figures.open = medianOf(times[0]);
    figures.closed = medianOf(times[1]);
    figures.scrot = medianOf(times[2]);
    figures.asideMedian = medianOf(asides);
    figures.asideWorst = *std::max_element(asides.begin(), asides.end());
    figures.repaint = medianOf(repaint);
    if (!connections.empty()) {
        figures.connections = medianOf(connections);
        figures.offScreen = medianOf(offScreen);
    }
    return figures;
}

void report(const char *build, const Figures &f) {
    std::printf(
        "[%s] step-aside added time (log: withdraw + repaint wait): median %.0f ms, worst %.0f ms; worst "
        "pixels off the page where the vault stood: %d; runs with a blank or stale area there: %d of %d\n",
        build, f.asideMedian, f.asideWorst, f.worstDiffering, f.blank, kRuns);
    std::printf(
        "[%s] step-aside phases, medians: display connections %.0f ms, windows off the screen %.0f ms, "
        "windows below repainting %.0f ms\n",
        build, f.connections, f.offScreen, f.repaint);
    benchRow(std::string("[") + build + "] full snip, vault open over Chromium vs no window of ours (--action to PNG)",
             msText(f.open), msText(f.closed), ratioOf(f.open, f.closed));
    benchRow(std::string("[") + build + "] full snip, vault open over Chromium vs scrot", msText(f.open),
             msText(f.scrot), ratioOf(f.open, f.scrot));
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication qt(argc, argv);
    const QSize size = paintDesktop(kDesktop);
    QTemporaryDir scratch;
    ChromiumPage chromium;
    // Loaded and drawn well before the first round.
    QThread::msleep(8000);
    std::printf("--- %dx%d, Chromium page below, %d rounds, three cases interleaved\n", size.width(), size.height(),
                kRuns);
    const std::optional<Figures> ours = measure(QStringLiteral(QUIBRA_BINARY), size, scratch.path(), true);
    if (!ours) return 1;
    report("this build", *ours);
    const QString baseline = qEnvironmentVariable("QUIBRA_BENCH_BASELINE");
    if (!baseline.isEmpty()) {
        const std::optional<Figures> before = measure(baseline, size, scratch.path(), false);
        if (before) {
            report("baseline", *before);
        } else {
            std::printf("[baseline] did not complete\n");
        }
    }
    return 0;
}
