#include "app/BusInstanceChannel.h"
#include "app/CommandLine.h"
#include "app/InstanceSocketServer.h"
#include "app/InstanceWire.h"
#include "app/SocketInstanceChannel.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <csignal>
#include <future>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(InstanceRequest)
Q_DECLARE_METATYPE(CommandLine::Mode)

// The real program as a second launch.
struct SecondLaunch {
    QProcess process;
    explicit SecondLaunch(const QStringList &arguments,
                          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUIBRA_BINARY), arguments);
    }
    // Waits with the event loop running, so an in-process instance answers.
    int exitCode() {
        QSignalSpy finished(&process, &QProcess::finished);
        if (process.state() != QProcess::NotRunning && !finished.wait(15000)) return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
};

// The real program as the running instance, with private data and settings
// folders; killed at the end unless it ended by itself.
struct RunningInstance {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;
    RunningInstance() {
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // It must not take the global shortcuts of the shared test display
        // while the key tests run.
        env.insert(QStringLiteral("QUIBRA_BACKENDS"), QStringLiteral("hotkeys=null"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUIBRA_BINARY), QStringList());
    }
    ~RunningInstance() {
        process.kill();
        process.waitForFinished(5000);
    }
    bool logged(const QByteArray &text) const {
        QFile log(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    }
};

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void busForwardsUrlAndAction();
    void helpAndVersionNeedNoBus();
    void socketFallbackForwards();
    void socketReplacesStaleFile();
    void socketRejectsMalformedRequests();
    void socketAnswersARequestThatWaitedOutABusyTurn();
    void aLaunchWaitsForABusyInstance();
    void forwardingNeedsNoDisplay_data();
    void forwardingNeedsNoDisplay();
    void hasRunningInstanceProbesWithoutClaiming();
    void realInstanceAnswersAfterTheCheck_data();
    void realInstanceAnswersAfterTheCheck();
    void terminationSignalsRunTheNormalQuit_data();
    void terminationSignalsRunTheNormalQuit();
};

void TestSingleInstance::initTestCase() {
    qRegisterMetaType<InstanceRequest>();
}

void TestSingleInstance::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Mode>("mode");
    QTest::addColumn<InstanceRequest>("request");
    using K = InstanceRequest::Kind;
    QTest::newRow("nothing reopens") << QStringList() << CommandLine::Mode::run << InstanceRequest{K::reopen, {}};
    QTest::newRow("sign-in link") << QStringList{"quibra://auth?token=ab12"} << CommandLine::Mode::run
                                  << InstanceRequest{K::openUrl, "quibra://auth?token=ab12"};
    QTest::newRow("action") << QStringList{"--action", "area-snip"} << CommandLine::Mode::run
                            << InstanceRequest{K::runAction, "area-snip"};
    QTest::newRow("action=") << QStringList{"--action=capture-vault"} << CommandLine::Mode::run
                             << InstanceRequest{K::runAction, "capture-vault"};
    QTest::newRow("help wins") << QStringList{"--action", "area-snip", "--help"} << CommandLine::Mode::help
                               << InstanceRequest{};
    QTest::newRow("version") << QStringList{"--version"} << CommandLine::Mode::version << InstanceRequest{};
    QTest::newRow("unknown action") << QStringList{"--action", "rm"} << CommandLine::Mode::invalid << InstanceRequest{};
    QTest::newRow("missing action") << QStringList{"--action"} << CommandLine::Mode::invalid << InstanceRequest{};
    QTest::newRow("web link") << QStringList{"https://example.com"} << CommandLine::Mode::invalid << InstanceRequest{};
    QTest::newRow("file path") << QStringList{"/etc/passwd"} << CommandLine::Mode::invalid << InstanceRequest{};
    QTest::newRow("two requests") << QStringList{"--action", "full-snip", "quibra://auth"} << CommandLine::Mode::invalid
                                  << InstanceRequest{};
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << CommandLine::Mode::invalid << InstanceRequest{};
    // The running instance takes requests up to its limit; a longer link is
    // refused here rather than forwarded and dropped.
    const QString longest = "quibra://auth?token=" + QString(InstanceChannel::kMaxValueLength - 20, 'a');
    QTest::newRow("link at the limit") << QStringList{longest} << CommandLine::Mode::run
                                       << InstanceRequest{K::openUrl, longest};
    QTest::newRow("over-long link") << QStringList{longest + "a"} << CommandLine::Mode::invalid << InstanceRequest{};
}

void TestSingleInstance::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    QFETCH(InstanceRequest, request);
    const CommandLine parsed = parseCommandLine(arguments);
    QCOMPARE(parsed.mode, mode);
    if (mode == CommandLine::Mode::run) QCOMPARE(parsed.request, request);
    if (mode == CommandLine::Mode::invalid) QVERIFY(!parsed.error.isEmpty());
}

void TestSingleInstance::busForwardsUrlAndAction() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus");
    BusInstanceChannel primary;
    QCOMPARE(primary.listen(nullptr), InstanceChannel::ListenResult::listening);
    QSignalSpy received(&primary, &InstanceChannel::requestReceived);

    const QString url = QStringLiteral("quibra://auth?token=") + QString(64, QLatin1Char('a'));
    SecondLaunch first({url});
    QCOMPARE(first.exitCode(), 0);
    SecondLaunch second({QStringLiteral("--action"), QStringLiteral("area-snip")});
    QCOMPARE(second.exitCode(), 0);
    SecondLaunch third({});
    QCOMPARE(third.exitCode(), 0);

    QTRY_COMPARE(received.size(), 3);
    QCOMPARE(received.at(0).at(0).value<InstanceRequest>(), (InstanceRequest{InstanceRequest::Kind::openUrl, url}));
    QCOMPARE(received.at(1).at(0).value<InstanceRequest>(),
             (InstanceRequest{InstanceRequest::Kind::runAction, QStringLiteral("area-snip")}));
    QCOMPARE(received.at(2).at(0).value<InstanceRequest>(), (InstanceRequest{InstanceRequest::Kind::reopen, {}}));

    // A bad request is refused by the second launch itself, never forwarded.
    SecondLaunch bad({QStringLiteral("--action"), QStringLiteral("format-disk")});
    QCOMPARE(bad.exitCode(), 2);
    SecondLaunch tooLong({QStringLiteral("quibra://auth?token=") + QString(5000, QLatin1Char('a'))});
    QCOMPARE(tooLong.exitCode(), 2);
    // A good request after them arrives as the fourth: the bad ones never
    // reached the instance.
    SecondLaunch after({QStringLiteral("--action"), QStringLiteral("full-snip")});
    QCOMPARE(after.exitCode(), 0);
    QTRY_COMPARE(received.size(), 4);
    QCOMPARE(received.at(3).at(0).value<InstanceRequest>(),
             (InstanceRequest{InstanceRequest::Kind::runAction, QStringLiteral("full-snip")}));
}

void TestSingleInstance::helpAndVersionNeedNoBus() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));  // would fail if a display were opened
    SecondLaunch help({QStringLiteral("--help")}, env);
    QCOMPARE(help.exitCode(), 0);
    QVERIFY(help.process.readAllStandardOutput().contains("--action NAME"));
    SecondLaunch version({QStringLiteral("--version")}, env);
    QCOMPARE(version.exitCode(), 0);
    QCOMPARE(version.process.readAllStandardOutput().trimmed(), QByteArray("quibra " QUIBRA_VERSION));
}

void TestSingleInstance::socketFallbackForwards() {
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(runtime.path()).mkdir(QStringLiteral("quibra"));
    SocketInstanceChannel primary(runtime.filePath(QStringLiteral("quibra")));
    QCOMPARE(primary.listen(nullptr), InstanceChannel::ListenResult::listening);
    // Only the user may open the socket.
    QCOMPARE(QFile::permissions(primary.socketPath()) &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());
    QSignalSpy received(&primary, &InstanceChannel::requestReceived);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    SecondLaunch action({QStringLiteral("--action"), QStringLiteral("capture-vault")}, env);
    QCOMPARE(action.exitCode(), 0);
    SecondLaunch link({QStringLiteral("quibra://auth?token=1")}, env);
    QCOMPARE(link.exitCode(), 0);
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).value<InstanceRequest>(),
             (InstanceRequest{InstanceRequest::Kind::runAction, QStringLiteral("capture-vault")}));
    QCOMPARE(received.at(1).at(0).value<InstanceRequest>(),
             (InstanceRequest{InstanceRequest::Kind::openUrl, QStringLiteral("quibra://auth?token=1")}));
}

void TestSingleInstance::socketReplacesStaleFile() {
    QTemporaryDir runtime;
    SocketInstanceChannel channel(runtime.path());
    // Left over by a crashed instance: nobody answers on it.
    QFile stale(channel.socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QCOMPARE(channel.listen(nullptr), InstanceChannel::ListenResult::listening);
}

void TestSingleInstance::socketRejectsMalformedRequests() {
    QVERIFY(!SocketInstanceChannel::decode("not json"));
    QVERIFY(!SocketInstanceChannel::decode(R"({"kind":"shell","value":"x"})"));
    QVERIFY(!SocketInstanceChannel::decode(R"({"kind":"url","value":5})"));
    QVERIFY(!SocketInstanceChannel::decode(QByteArray(R"({"kind":"url","value":")") + QByteArray(5000, 'a') +
                                           QByteArray(R"("})")));
    const InstanceRequest request{InstanceRequest::Kind::openUrl, QStringLiteral("quibra://auth?token=\"x\"")};
    QCOMPARE(SocketInstanceChannel::decode(SocketInstanceChannel::encode(request)), std::optional(request));
}

// The instance's thread may be busy for a while (a capture waiting for the
// screen) between taking a launch's connection and reading it: a request
// that has arrived by then is still heard, however late the turn comes.
void TestSingleInstance::socketAnswersARequestThatWaitedOutABusyTurn() {
    QTemporaryDir runtime;
    constexpr int kTimeoutMs = 300;
    QByteArrayList heard;
    InstanceSocketServer server(4096, kTimeoutMs, [&heard](const QByteArray &line) {
        heard.append(line);
        return QByteArray("ok\n");
    });
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("socket")));
    QCOMPARE(server.listen(QFile::decodeName(path), nullptr), InstanceSocketServer::Listen::listening);
    const int launch = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto closeLaunch = qScopeGuard([launch] { ::close(launch); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::connect(launch, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // The connection is taken (the server made its reader for it) ...
    QTRY_VERIFY(server.findChild<QObject *>() != nullptr);
    // ... the launch's line arrives, and this thread is busy past the
    // server's own timeout before it reads it.
    const QByteArray line("area-snip\n");
    QCOMPARE(::send(launch, line.constData(), size_t(line.size()), MSG_NOSIGNAL), ssize_t(line.size()));
    QThread::msleep(2 * kTimeoutMs);
    QTRY_COMPARE(heard.size(), 1);
    QCOMPARE(heard.first(), line);
    char answer[8] = {};
    QCOMPARE(::recv(launch, answer, sizeof answer, 0), ssize_t(3));
    QCOMPARE(QByteArray(answer), QByteArray("ok\n"));
}

// The instance's thread is busy when a launch hands its request over (its
// own start-up, a capture waiting for the screen): the launch waits for the
// answer longer than a read may take, instead of reporting a failure for a
// request the instance then carries out.
void TestSingleInstance::aLaunchWaitsForABusyInstance() {
    QTemporaryDir runtime;
    SocketInstanceChannel primary(runtime.path());
    QCOMPARE(primary.listen(nullptr), InstanceChannel::ListenResult::listening);
    QSignalSpy received(&primary, &InstanceChannel::requestReceived);
    const InstanceRequest request{InstanceRequest::Kind::runAction, QStringLiteral("area-snip")};
    auto launch = std::async(std::launch::async, [&runtime, request] {
        QString error;
        return SocketInstanceChannel(runtime.path()).forward(request, &error);
    });
    QThread::msleep(InstanceWire::kTimeoutMs + 500);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().first().value<InstanceRequest>(), request);
    QVERIFY(launch.get());
}

void TestSingleInstance::forwardingNeedsNoDisplay_data() {
    QTest::addColumn<bool>("bus");
    QTest::newRow("session bus") << true;
    QTest::newRow("local socket") << false;
}

// A desktop shortcut or a browser hands a request over from wherever it
// runs; the launch that only forwards must not need a display of its own.
void TestSingleInstance::forwardingNeedsNoDisplay() {
    QFETCH(bool, bus);
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(runtime.path()).mkdir(QStringLiteral("quibra"));
    std::unique_ptr<InstanceChannel> primary;
    if (bus)
        primary = std::make_unique<BusInstanceChannel>();
    else
        primary = std::make_unique<SocketInstanceChannel>(runtime.filePath(QStringLiteral("quibra")));
    QCOMPARE(primary->listen(nullptr), InstanceChannel::ListenResult::listening);
    QSignalSpy received(primary.get(), &InstanceChannel::requestReceived);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!bus) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));  // would fail if a display were opened
    SecondLaunch action({QStringLiteral("--action"), QStringLiteral("full-snip")}, env);
    QCOMPARE(action.exitCode(), 0);
    SecondLaunch reopen({}, env);
    QCOMPARE(reopen.exitCode(), 0);
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).value<InstanceRequest>(),
             (InstanceRequest{InstanceRequest::Kind::runAction, QStringLiteral("full-snip")}));
    QCOMPARE(received.at(1).at(0).value<InstanceRequest>(), (InstanceRequest{InstanceRequest::Kind::reopen, {}}));
}

void TestSingleInstance::hasRunningInstanceProbesWithoutClaiming() {
    QTemporaryDir runtime;
    SocketInstanceChannel probe(runtime.path());
    QVERIFY(!probe.hasRunningInstance());
    // A socket file left by a crash is no running instance.
    QFile stale(probe.socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    QVERIFY(!probe.hasRunningInstance());
    SocketInstanceChannel primary(runtime.path());
    QCOMPARE(primary.listen(nullptr), InstanceChannel::ListenResult::listening);
    QVERIFY(probe.hasRunningInstance());

    BusInstanceChannel busProbe;
    QVERIFY(!busProbe.hasRunningInstance());
    BusInstanceChannel busPrimary;
    QCOMPARE(busPrimary.listen(nullptr), InstanceChannel::ListenResult::listening);
    QVERIFY(busProbe.hasRunningInstance());
}

void TestSingleInstance::realInstanceAnswersAfterTheCheck_data() {
    QTest::addColumn<bool>("bus");
    QTest::newRow("local socket (no bus for the launch)") << false;
    QTest::newRow("session bus (no socket for the launch)") << true;
}

// The program itself as the running instance: the check for a running one
// before it became the instance must not leave it deaf to later launches,
// which reach it over its socket or, where they see none, over the bus.
void TestSingleInstance::realInstanceAnswersAfterTheCheck() {
    QFETCH(bool, bus);
    RunningInstance primary;
    BusInstanceChannel probe;
    QTRY_VERIFY_WITH_TIMEOUT(probe.hasRunningInstance(), 10000);
    // Let its start-up through first: a busy machine may hold it up for longer
    // than a second launch waits for an answer.
    QTRY_VERIFY_WITH_TIMEOUT(primary.logged("launch finished"), 10000);

    QProcessEnvironment env = primary.env;
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QTemporaryDir otherRuntime;
    if (bus)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    SecondLaunch action({QStringLiteral("--action"), QStringLiteral("full-snip")}, env);
    QVERIFY2(action.exitCode() == 0, action.process.readAllStandardError().constData());
    // The full snip ran: recorded, then its post-capture action.
    QTRY_VERIFY_WITH_TIMEOUT(primary.logged("post-capture action: Show Quick Actions"), 5000);
}

void TestSingleInstance::terminationSignalsRunTheNormalQuit_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP (logout)") << int(SIGHUP);
}

// kill and the end of the session quit like the menu does: the "quit" line and
// the log reach the disk, and the process ends normally.
void TestSingleInstance::terminationSignalsRunTheNormalQuit() {
    QFETCH(int, signalNumber);
    RunningInstance primary;
    QTRY_VERIFY_WITH_TIMEOUT(primary.logged("launch finished"), 10000);
    QVERIFY(!primary.logged("] quit"));

    ::kill(static_cast<pid_t>(primary.process.processId()), signalNumber);
    QVERIFY(primary.process.waitForFinished(10000));
    QCOMPARE(primary.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(primary.process.exitCode(), 0);
    QVERIFY(primary.logged("] quit"));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
