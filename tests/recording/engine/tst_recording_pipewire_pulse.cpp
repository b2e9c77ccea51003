#include "SoundServerCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 48000;

// A steady tone written into a pipe source's fifo on its own thread, as fast
// as the server reads it (the full pipe holds the writer back), until the
// source goes away (the server closes its end) or the writer is destroyed.
class FifoTone {
public:
    // Opens `fifo`, which the server must hold open already; ok() says so.
    FifoTone(const QString &fifo, double hz) : m_hz(hz) {
        m_fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0) m_thread = std::thread([this] { write(); });
    }
    ~FifoTone() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

private:
    void write() {
        // A write after the server closed its end fails with EPIPE instead
        // of ending the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::vector<float> chunk(kRate / 100);  // within PIPE_BUF: written whole or not at all
        int64_t written = 0;
        bool pending = false;
        while (!m_stop) {
            pollfd ready{m_fd, POLLOUT, 0};
            if (::poll(&ready, 1, 50) < 0 && errno != EINTR) return;
            if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            if (!(ready.revents & POLLOUT)) continue;
            if (!pending) {
                for (size_t i = 0; i < chunk.size(); ++i)
                    chunk[i] = 0.5f * float(std::sin(2 * M_PI * m_hz * double(written + int64_t(i)) / kRate));
                pending = true;
            }
            const ssize_t done = ::write(m_fd, chunk.data(), chunk.size() * sizeof(float));
            if (done < 0 && errno != EAGAIN && errno != EINTR) return;
            if (done > 0) {
                written += int64_t(chunk.size());
                pending = false;
            }
        }
    }

    const double m_hz;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
};

// A daemon of the private server, its output in a log file beside it.
class Daemon {
public:
    Daemon(const QString &program, const QString &log) : m_program(program), m_log(log) {}
    ~Daemon() { stop(); }

    void start(const QProcessEnvironment &env, const QStringList &arguments = {}) {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_log);
        m_process.start(m_program, arguments);
        m_process.waitForStarted(10000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Why it is not running, with what it logged.
    QByteArray failure() const {
        QFile log(m_log);
        const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        return (m_program + QStringLiteral(" is not running (") + m_process.errorString() + QStringLiteral("):\n"))
                   .toUtf8() +
               logged;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QString m_program, m_log;
    QProcess m_process;
};

// PipeWire with its PulseAudio server, as current desktops run it, in a
// private runtime folder with a private session bus: pipewire, its session
// manager wireplumber (which links streams to devices and keeps the
// defaults), and pipewire-pulse, each with its packaged configuration. Its
// pulse server has no sine modules: a microphone is a pipe source fed a tone
// by a writer here, a tone in an output is pacat playing a file.
class PipeWirePulseServer : public TestSoundServer {
public:
    explicit PipeWirePulseServer(const QDir &dir)
        : m_dir(dir),
          m_runtime(dir.filePath(QStringLiteral("runtime"))),
          m_bus(QStringLiteral("dbus-daemon"), dir.filePath(QStringLiteral("dbus.log"))),
          m_pipewire(QStringLiteral("pipewire"), dir.filePath(QStringLiteral("pipewire.log"))),
          m_wireplumber(QStringLiteral("wireplumber"), dir.filePath(QStringLiteral("wireplumber.log"))),
          m_pulse(QStringLiteral("pipewire-pulse"), dir.filePath(QStringLiteral("pipewire-pulse.log"))) {}
    ~PipeWirePulseServer() override { stop(); }

    QString socket() const { return m_runtime + QStringLiteral("/pulse/native"); }

    // Starts the daemons in order, each once the one before it answers.
    void start() {
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_runtime) && QDir().mkpath(home));
        QFile::setPermissions(m_runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString bus = m_runtime + QStringLiteral("/bus");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR",
                                 "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        // The session manager needs a session bus; the test session's one
        // would let it meet the session's own sound services.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);

        m_bus.start(env, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--address=unix:path=") + bus});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(bus) || !m_bus.running(), 20000);
        QVERIFY2(m_bus.running(), m_bus.failure().constData());

        m_pipewire.start(env);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_runtime + QStringLiteral("/pipewire-0")) || !m_pipewire.running(),
                                 20000);
        QVERIFY2(m_pipewire.running(), m_pipewire.failure().constData());
        m_wireplumber.start(env);
        m_pulse.start(env);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket()) || !m_pulse.running(), 20000);
        QVERIFY2(m_pulse.running(), m_pulse.failure().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!ctl({QStringLiteral("info")}).isEmpty() || !m_pulse.running(), 20000);
        const QByteArray info = ctl({QStringLiteral("info")});
        QVERIFY2(info.contains("PipeWire"), info.constData());
        QVERIFY2(m_wireplumber.running(), m_wireplumber.failure().constData());
    }

    void stop() {
        m_tone.reset();
        m_microphones.clear();
        m_pulse.stop();
        m_wireplumber.stop();
        m_pipewire.stop();
        m_bus.stop();
    }

    QByteArray ctl(const QStringList &arguments) override {
        QProcess process;
        process.setProcessEnvironment(clientEnvironment());
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
        return process.readAllStandardOutput().trimmed();
    }

    QByteArray plugMicrophone(const QString &name) override {
        const QString fifo = m_dir.filePath(name + QStringLiteral(".fifo"));
        const QByteArray module = ctl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                                       QStringLiteral("source_name=") + name, QStringLiteral("file=") + fifo,
                                       QStringLiteral("format=float32le"), QStringLiteral("rate=%1").arg(kRate),
                                       QStringLiteral("channels=1")});
        if (module.isEmpty()) return {};
        auto tone = std::make_unique<FifoTone>(fifo, SoundServerCases::kMicHz);
        if (!tone->ok()) {
            remove(module);
            return {};
        }
        m_microphones[module] = std::move(tone);
        return module;
    }

    QByteArray playTone(const QString &sink) override {
        if (m_tone) return {};
        // A minute of the tone: longer than any take here.
        QFile file(m_dir.filePath(QStringLiteral("tone.raw")));
        if (!file.exists()) {
            std::vector<float> samples(size_t(kRate) * 60);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.5f * float(std::sin(2 * M_PI * SoundServerCases::kOutputHz * double(i) / kRate));
            if (!file.open(QIODevice::WriteOnly)) return {};
            file.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(float)));
            file.close();
        }
        m_tone = std::make_unique<QProcess>();
        m_tone->setProcessEnvironment(clientEnvironment());
        m_tone->start(QStringLiteral("pacat"),
                      {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--device=") + sink,
                       QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(kRate),
                       QStringLiteral("--channels=1"), file.fileName()});
        // Playing once its stream is on the server.
        QElapsedTimer waited;
        waited.start();
        while (m_tone->state() != QProcess::NotRunning && waited.elapsed() < 20000) {
            if (!ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).isEmpty())
                return kToneHandle;
            QTest::qWait(20);
        }
        m_tone.reset();
        return {};
    }

    void remove(const QByteArray &handle) override {
        if (handle == kToneHandle) {
            if (m_tone) m_tone->kill();
            if (m_tone) m_tone->waitForFinished(5000);
            m_tone.reset();
            return;
        }
        ctl({QStringLiteral("unload-module"), QString::fromLatin1(handle)});
        // Its writer ends as the server closes the fifo.
        m_microphones.erase(handle);
    }

private:
    inline static const QByteArray kToneHandle = "tone";

    QProcessEnvironment clientEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket());
        return env;
    }

    QDir m_dir;
    QString m_runtime;
    Daemon m_bus, m_pipewire, m_wireplumber, m_pulse;
    std::map<QByteArray, std::unique_ptr<FifoTone>> m_microphones;
    std::unique_ptr<QProcess> m_tone;
};

}  // namespace

// Takes with the microphone and system audio on PipeWire's pulse server, the
// one most current desktops run, with a null output made the default and
// microphones plugged in after it started.
class TestRecordingPipeWirePulse : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<PipeWirePulseServer> m_server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<PipeWirePulseServer>(QDir(m_dir.path()));
        m_server->start();
        if (QTest::currentTestFailed()) return;
        SoundServerCases::prepare(*m_server);
        if (QTest::currentTestFailed()) return;
        // Everything of this process talks to that server from now on.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_server->socket()).toLocal8Bit());
    }

    void cleanupTestCase() {
        qunsetenv("PULSE_SERVER");
        m_server.reset();
    }

    void microphoneIsHeardThroughoutWithAnIdleOutput() {
        SoundServerCases::microphoneIsHeardThroughoutWithAnIdleOutput(QDir(m_dir.path()));
    }
    void aBeepInTheFirstSecondIsInPlace() { SoundServerCases::aBeepInTheFirstSecondIsInPlace(QDir(m_dir.path())); }
    void aReplugLosesNothingElse() { SoundServerCases::aReplugLosesNothingElse(*m_server, QDir(m_dir.path())); }
};

QTEST_MAIN(TestRecordingPipeWirePulse)
#include "tst_recording_pipewire_pulse.moc"
