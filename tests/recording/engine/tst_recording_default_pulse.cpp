#include "SoundServerCases.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A sound server as users run it: PulseAudio with its default configuration
// (suspend on idle, the always-there dummy output, stream and device
// restore…), not the bare server the test session starts. A private server
// in a private runtime folder; its microphones are sine sources and its
// tones sine players, loaded as modules.
class DefaultPulseServer : public TestSoundServer {
public:
    QString socket;

    QByteArray ctl(const QStringList &arguments) override {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
        return process.readAllStandardOutput().trimmed();
    }
    QByteArray plugMicrophone(const QString &name) override {
        return ctl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"), QStringLiteral("rate=44100"),
                    QStringLiteral("frequency=440"), QStringLiteral("source_name=") + name});
    }
    QByteArray playTone(const QString &sink) override {
        return ctl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=") + sink,
                    QStringLiteral("frequency=1000")});
    }
    void remove(const QByteArray &module) override {
        ctl({QStringLiteral("unload-module"), QString::fromLatin1(module)});
    }
};

// Takes with the microphone and system audio on such a server, with a null
// output made the default and microphones plugged in after it started.
class TestRecordingDefaultPulse : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_server;
    DefaultPulseServer m_pulse;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(runtime + QStringLiteral("/pulse")) && QDir().mkpath(home));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(runtime + QStringLiteral("/pulse"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_pulse.socket = runtime + QStringLiteral("/pulse/native");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
        // The session's own server holds the sound server's name on the
        // session bus; a second one on that bus would give up at start. A bus
        // that is not there leaves it without one, as on a desktop without.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // No -n: the packaged default.pa and daemon.conf are read.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1")});
        QVERIFY2(m_server.waitForStarted(10000), qPrintable(m_server.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_pulse.socket) || m_server.state() != QProcess::Running, 20000);
        QVERIFY2(m_server.state() == QProcess::Running, m_server.readAll().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!m_pulse.ctl({QStringLiteral("info")}).isEmpty(), 10000);
        // The default script's modules are there (a bare server has none of these).
        const QByteArray modules =
            m_pulse.ctl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        QVERIFY2(modules.contains("module-suspend-on-idle") && modules.contains("module-always-sink"),
                 modules.constData());

        SoundServerCases::prepare(m_pulse);
        if (QTest::currentTestFailed()) return;
        // Everything of this process talks to that server from now on.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_pulse.socket).toLocal8Bit());
    }

    void cleanupTestCase() {
        qunsetenv("PULSE_SERVER");
        if (m_server.state() == QProcess::NotRunning) return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) m_server.kill();
        m_server.waitForFinished(5000);
    }

    void microphoneIsHeardThroughoutWithAnIdleOutput() {
        SoundServerCases::microphoneIsHeardThroughoutWithAnIdleOutput(QDir(m_dir.path()));
    }
    void aBeepInTheFirstSecondIsInPlace() { SoundServerCases::aBeepInTheFirstSecondIsInPlace(QDir(m_dir.path())); }
    void aReplugLosesNothingElse() { SoundServerCases::aReplugLosesNothingElse(m_pulse, QDir(m_dir.path())); }
};

QTEST_MAIN(TestRecordingDefaultPulse)
#include "tst_recording_default_pulse.moc"
