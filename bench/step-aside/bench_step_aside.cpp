// What keeping our windows out of a full snip costs: `quibra --action
// full-snip` (a client process handing the request to the running
// instance) until a complete PNG is in the vault's folder, with the Capture
// Vault window open on screen (it steps aside: withdrawn, its frame's unmap
// awaited, mapped again after) against the same with the window minimised
// (nothing to step aside). One instance, the two cases interleaved, each
// round starting with the other one. Every capture is checked: a PNG at the
// screen's size showing the plain desktop where the window stands, and the
// log counts one step-aside for each run with the window open and none for
// the others. Run on the test session's display (Xvfb with openbox, no tray).
#include "capture/AppProcess.h"
#include "common/BenchRow.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <map>

namespace {

constexpr uint32_t kDesktop = 0x3366cc;
constexpr int kRuns = 21;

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

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication qt(argc, argv);
    const QSize size = paintDesktop(kDesktop);
    AppProcess app(QStringLiteral(QUIBRA_BINARY));
    if (!app.start()) {
        std::printf("quibra did not start\n");
        return 1;
    }
    QString vault;
    for (int i = 0; i < 50 && vault.isEmpty(); ++i) {
        vault = vaultWindow();
        if (vault.isEmpty()) QThread::msleep(100);
    }
    if (vault.isEmpty()) {
        std::printf("no Capture Vault window (a tray host runs?)\n");
        return 1;
    }
    // The place the window covers, read as the window manager placed it.
    const QString geometry = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", vault});
    const QRegularExpression field(QStringLiteral("(X|Y|WIDTH|HEIGHT)=(\\d+)"));
    std::map<QString, int> facts;
    for (auto match = field.globalMatch(geometry); match.hasNext();) {
        const auto m = match.next();
        facts[m.captured(1)] = m.captured(2).toInt();
    }
    const QPoint middle(facts["X"] + facts["WIDTH"] / 2, facts["Y"] + facts["HEIGHT"] / 2);

    auto fullSnip = [&](QString *why) {
        [[maybe_unused]] const auto [file, ms, clientOk] = app.timedAction(QStringLiteral("full-snip"));
        const QImage image = file ? QImage(*file) : QImage();
        if (image.size() != size) {
            *why = file ? QStringLiteral("a capture of %1x%2").arg(image.width()).arg(image.height())
                        : QStringLiteral("no capture");
            return -1.0;
        }
        if ((image.pixel(middle) & 0xffffff) != kDesktop) {
            *why = QStringLiteral("the vault window is in the picture");
            return -1.0;
        }
        return ms;
    };
    // Warm up: the first snip of a process maps the encoder and the vault.
    QString why;
    if (fullSnip(&why) < 0) std::printf("warm-up: %s\n", qPrintable(why));

    std::map<bool, std::vector<double>> times;
    // The warm-up had the window open, and each open run adds one.
    int expectedAsides = 1;
    for (int round = 0; round < kRuns; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool open = (k + round) % 2 == 0;
            if (open) {
                QProcess again;
                app.startAction(again, QStringLiteral("capture-vault"));
                again.waitForFinished(5000);
                run(QStringLiteral("xdotool"), {"windowactivate", "--sync", vault});
            } else {
                run(QStringLiteral("xdotool"), {"windowminimize", "--sync", vault});
            }
            // The window's repaint after the change is not part of the snip.
            app.waitIdle(3000, 100);
            const double ms = fullSnip(&why);
            if (ms < 0) {
                std::printf("%s run failed: %s\n", open ? "vault open" : "vault minimised", qPrintable(why));
                return 1;
            }
            // Back on screen before the next round changes it.
            if (open && !waitViewable(vault)) {
                std::printf("the vault window did not come back\n");
                return 1;
            }
            expectedAsides += open ? 1 : 0;
            times[open].push_back(ms);
        }
    }
    // The log is written a moment later: counted once it has settled.
    QElapsedTimer settle;
    settle.start();
    qsizetype asides = 0;
    while ((asides = app.logLines(QStringLiteral("own windows stepped aside")).size()) < expectedAsides &&
           settle.elapsed() < 3000)
        QThread::msleep(50);
    if (asides != expectedAsides) {
        std::printf("step-asides logged: %d, expected %d\n", int(asides), expectedAsides);
        for (const QString &line : app.logLines(QStringLiteral("own windows"))) std::printf("%s\n", qPrintable(line));
        return 1;
    }
    std::vector<double> waits;
    const QRegularExpression waited(QStringLiteral("own windows stepped aside — 1 window, (\\d+)ms"));
    for (const QString &line : app.logLines(QStringLiteral("own windows stepped aside"))) {
        const auto m = waited.match(line);
        if (m.hasMatch()) waits.push_back(m.captured(1).toDouble());
    }
    app.stop();
    const double open = medianOf(times[true]);
    const double closed = medianOf(times[false]);
    std::printf("--- %dx%d, %d runs each, interleaved\n", size.width(), size.height(), kRuns);
    std::printf("step-aside itself (withdraw + unmap wait, from the log): median %.0f ms\n", medianOf(waits));
    benchRow("full snip, vault window open vs minimised (--action to PNG)", msText(open), msText(closed),
             ratioOf(open, closed));
    return 0;
}
