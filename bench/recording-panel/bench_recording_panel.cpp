// The recorder panel and the recording bar on the main thread:
// - from the tray's Start Recording (device refresh, then the panel built
//   and shown) to the panel's first paint, and to the paint that lists
//   3 displays, 40 windows and 5 microphones, read on the discovery thread
//   with a simulated delay per list; with the longest main-thread stall;
// - main-thread time per 50 ms meter tick (the level published, eased and
//   painted), against the same panel with the meter off;
// - main-thread time per repaint of the recording bar while it pulses and
//   counts, and a forced full repaint.
// Each as a ratio to the 16.7 ms frame budget. No peer has this panel.
//
// Run inside scripts/test-session (a display). Environment:
// QUIBRA_BENCH_DISCOVERY_MS (delay of each device list, default 20).
#include "recording/engine/EngineFakes.h"
#include "recording/session/SessionFakes.h"

#include "core/AppEvents.h"
#include "recording/engine/MicLevelMonitor.h"
#include "recording/panel/MinimalRecordingView.h"
#include "recording/panel/RecorderControlPanel.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

// Device lists as big as a busy desktop, each read with a delay.
class BusyDevices : public RecordingDevices {
public:
    explicit BusyDevices(int delayMs) : m_delay(delayMs) {}
    MonitorList displays() override {
        wait();
        return {{"DP-1", QRect(0, 0, 2560, 1440), true},
                {"HDMI-1", QRect(2560, 0, 1920, 1080), false},
                {"DP-2", QRect(4480, 0, 1920, 1200), false}};
    }
    QList<ClientWindow> windows() override {
        wait();
        QList<ClientWindow> list;
        for (int i = 0; i < 40; ++i) {
            list.append({quint32(100 + i), QStringLiteral("Document %1 — a rather long window title").arg(i),
                         QStringLiteral("App %1").arg(i % 9), 1000 + i, QRect(10 * i, 10 * i, 900, 700), true});
        }
        return list;
    }
    QList<PulseSourceList::Source> microphones() override {
        wait();
        QList<PulseSourceList::Source> list;
        for (int i = 0; i < 5; ++i)
            list.append({QStringLiteral("mic%1").arg(i), QStringLiteral("Microphone %1").arg(i)});
        return list;
    }
    QList<VideoDeviceProbe::CaptureDevice> cameras() override {
        wait();
        return {{"/dev/video0", "Integrated Camera"}};
    }

private:
    void wait() { QThread::msleep(m_delay); }
    int m_delay;
};

// A voice-like source: a tone whose loudness swells and fades a few times
// a second, so the meter moves at every tick.
class SwellingSource : public AudioCaptureBackend {
public:
    std::unique_ptr<AudioCaptureStream> open(const QString &, ChunkHandler onChunk, FailureHandler,
                                             AudioCaptureError *) override {
        return std::make_unique<Stream>(std::move(onChunk));
    }

private:
    class Stream : public AudioCaptureStream {
    public:
        explicit Stream(ChunkHandler onChunk) : m_onChunk(std::move(onChunk)) {
            m_thread = std::thread([this] { run(); });
        }
        ~Stream() override {
            m_stop = true;
            m_thread.join();
        }

    private:
        void run() {
            constexpr int rate = 48000, frames = 480;
            std::vector<float> samples(frames * 2);
            double t = 0;
            while (!m_stop) {
                for (int i = 0; i < frames; ++i, t += 1.0 / rate) {
                    const double loudness = 0.02 + 0.6 * std::abs(std::sin(2 * M_PI * 1.7 * t));
                    samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] =
                        float(loudness * std::sin(2 * M_PI * 440 * t));
                }
                m_onChunk(AudioChunk{samples.data(), frames, rate, 2, 0});
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ChunkHandler m_onChunk;
        std::atomic<bool> m_stop{false};
        std::thread m_thread;
    };
};

// Main-thread time spent outside the event loop's wait, and the longest gap.
class BusyClock {
public:
    BusyClock() {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (m_running && m_wokeAt < 0) m_wokeAt = m_clock.nsecsElapsed();
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (!m_running || m_wokeAt < 0) return;
            const qint64 span = m_clock.nsecsElapsed() - m_wokeAt;
            m_busy += span;
            m_longest = std::max(m_longest, span);
            m_wokeAt = -1;
        });
    }
    void start() {
        m_busy = m_longest = 0;
        m_clock.start();
        m_wokeAt = 0;
        m_running = true;
    }
    void stop() { m_running = false; }
    double busyMs() const { return double(m_busy) / 1e6; }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QElapsedTimer m_clock;
    qint64 m_wokeAt = -1;
    qint64 m_busy = 0;
    qint64 m_longest = 0;
    bool m_running = false;
};

// Runs the event loop as the application does, so its waits are real
// waits (the busy clock counts the time between them).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > timeoutMs) loop.quit();
    });
    poll.start(2);
    if (!done()) loop.exec();
    return done();
}

// Notes the time of each paint of one widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QElapsedTimer &clock) : m_clock(clock) {}
    std::function<bool()> populated;
    double firstMs = -1, populatedMs = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            const double now = double(m_clock.nsecsElapsed()) / 1e6;
            if (firstMs < 0) firstMs = now;
            if (populatedMs < 0 && populated && populated()) populatedMs = now;
        }
        return false;
    }

private:
    QElapsedTimer &m_clock;
};

struct Rig {
    explicit Rig(int delayMs) : devices(delayMs) {
        recorder = std::make_unique<RecorderManager>(
            RecorderManager::Services{settings, notifier, engine, devices, overlays, picker, library},
            RecorderManager::Hooks{});
    }
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    FakeNotifier notifier;
    FakeEngine engine;
    BusyDevices devices;
    FakeOverlays overlays;
    FakePicker picker;
    FakeLibrary library;
    AppEvents events;
    std::unique_ptr<RecorderManager> recorder;
};

void openToPaint(int delayMs) {
    {
        // In the application the style and the fonts are loaded at start-up
        // (tray menu, cards); the panel's own symbols are still cold here.
        QWidget warm;
        auto *column = new QVBoxLayout(&warm);
        column->addWidget(new QComboBox(&warm));
        column->addWidget(new QLabel(QStringLiteral("Warm-up"), &warm));
        warm.show();
        runFor(100);
    }
    Rig rig(delayMs);
    QElapsedTimer clock;
    BusyClock busy;
    PaintWatch watch(clock);
    QWidget window;
    window.setObjectName("recorder");
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    busy.start();
    clock.start();
    // What the shell does for the tray's Start Recording.
    rig.recorder->refreshDevices();
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new RecorderControlPanel(
        {*rig.recorder, rig.settings, rig.notifier, rig.events, {}, std::make_shared<ToneBackend>()});
    layout->addWidget(panel);
    panel->installEventFilter(&watch);
    watch.populated = [panel] {
        return panel->findChild<QComboBox *>("displayMenu")->count() == 3 &&
               panel->findChild<QComboBox *>("windowMenu")->count() == 40 &&
               panel->findChild<QComboBox *>("micMenu")->count() == 6;
    };
    const double builtMs = double(clock.nsecsElapsed()) / 1e6;
    window.show();
    waitFor([&] { return watch.populatedMs >= 0; }, 10000);
    runFor(50);
    busy.stop();
    std::printf("open to first paint: %.1f ms (panel built in %.1f ms; %.2f frames)\n", watch.firstMs, builtMs,
                watch.firstMs / kFrameMs);
    std::printf(
        "open to populated paint (3 displays, 40 windows, 5 microphones; %d ms per list off the main "
        "thread): %.1f ms\n",
        delayMs, watch.populatedMs);
    std::printf("  longest main-thread stall: %.1f ms (%.2f of a frame)\n", busy.longestMs(),
                busy.longestMs() / kFrameMs);

    // Built again, with the symbols and fonts already loaded.
    std::vector<double> warm;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer again;
        again.start();
        RecorderControlPanel second({*rig.recorder, rig.settings, rig.notifier, rig.events, {}, {}});
        warm.push_back(double(again.nsecsElapsed()) / 1e6);
    }
    std::sort(warm.begin(), warm.end());
    std::printf("  panel built again (warm): median %.1f ms (%.2f frames)\n", warm[2], warm[2] / kFrameMs);
}

void meterTicks() {
    Rig rig(0);
    rig.recorder->refreshDevices();
    waitFor([&] { return rig.recorder->availableMicrophones().size() == 5; }, 5000);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto audio = std::make_shared<SwellingSource>();
    auto *panel = new RecorderControlPanel({*rig.recorder, rig.settings, rig.notifier, rig.events, {}, audio});
    layout->addWidget(panel);
    window.show();
    runFor(500);
    constexpr int kRunMs = 4000;
    BusyClock busy;

    rig.recorder->setSelectedMicrophone(std::nullopt);
    runFor(200);
    busy.start();
    runFor(kRunMs);
    busy.stop();
    const double idle = busy.busyMs();

    rig.recorder->setSelectedMicrophone(rig.recorder->availableMicrophones().first());
    runFor(300);
    int changes = 0;
    QObject::connect(&panel->micMonitor(), &MicLevelMonitor::levelChanged, [&] { ++changes; });
    busy.start();
    runFor(kRunMs);
    busy.stop();
    const double ticks = kRunMs / 50.0;
    const double perTick = (busy.busyMs() - idle) / ticks;
    std::printf(
        "meter: %.3f ms main-thread time per 50 ms tick (%.4f of a frame; %d level changes in %.0f ticks; "
        "panel idle %.3f ms per tick)\n",
        perTick, perTick / kFrameMs, changes, ticks, idle / ticks);
}

void barRepaints() {
    FakeNotifier notifier;
    RecorderState recorder;
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new MinimalRecordingView(recorder);
    layout->addWidget(view);
    window.show();
    runFor(300);

    int paints = 0;
    class Counter : public QObject {
    public:
        explicit Counter(int &count) : m_count(count) {}

    protected:
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::UpdateRequest) ++m_count;
            return false;
        }

    private:
        int &m_count;
    } counter(paints);
    window.installEventFilter(&counter);
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, [&] { recorder.setRecordingTime(recorder.recordingTime() + 1); });
    second.start(1000);
    BusyClock busy;
    constexpr int kRunMs = 4000;
    busy.start();
    runFor(kRunMs);
    busy.stop();
    const double perRepaint = paints ? busy.busyMs() / paints : 0;
    std::printf(
        "bar: %.3f ms main-thread time per repaint while pulsing and counting (%.4f of a frame; %d repaints "
        "in %d ms)\n",
        perRepaint, perRepaint / kFrameMs, paints, kRunMs);

    constexpr int kForced = 200;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kForced; ++i) view->repaint();
    const double forced = double(clock.nsecsElapsed()) / 1e6 / kForced;
    std::printf("bar: %.3f ms per forced full repaint (%.4f of a frame)\n", forced, forced / kFrameMs);
}

}  // namespace

int main(int argc, char **argv) {
    // A real X server paints and flushes; the offscreen platform would not.
    if (qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    // The plain dispatcher reports each wake-up and wait, which the busy
    // clock counts.
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    const int delay = qEnvironmentVariableIsSet("QUIBRA_BENCH_DISCOVERY_MS")
                          ? qEnvironmentVariableIntValue("QUIBRA_BENCH_DISCOVERY_MS")
                          : 20;
    std::printf("recorder panel on %s; frame budget %.1f ms\n", qPrintable(QGuiApplication::platformName()), kFrameMs);
    openToPaint(delay);
    meterTicks();
    barRepaints();
    return 0;
}
