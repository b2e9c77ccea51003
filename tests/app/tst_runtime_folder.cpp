// The folder that holds the instance's socket and upload bodies is used only
// when it is the user's own and closed to others, and both ends of the
// socket talk only to a process of the same user. The cases with another
// owner run as root, with a listener and a client of a second user started
// through setpriv.
#include "app/InstanceSocketClient.h"
#include "app/InstanceSocketPath.h"
#include "app/InstanceSocketServer.h"
#include "app/InstanceWire.h"
#include "support/AppPaths.h"
#include "support/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The second user of the root cases.
constexpr uid_t kOtherUser = 65534;

// Sets XDG_RUNTIME_DIR and XDG_CACHE_HOME for one case and puts them back.
class Environment {
public:
    Environment(const QString &runtime, const QString &cache)
        : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_cache(qgetenv("XDG_CACHE_HOME")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    }
    ~Environment() {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        qputenv("XDG_CACHE_HOME", m_cache);
    }

private:
    QByteArray m_runtime;
    QByteArray m_cache;
};

bool setMode(const QString &path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool giveToOtherUser(const QString &path) {
    return ::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0;
}

// A program run as the second user; its first line of output says it is
// ready.
QStringList asOtherUser(const QStringList &command) {
    return QStringList{QStringLiteral("--reuid=%1").arg(kOtherUser), QStringLiteral("--regid=%1").arg(kOtherUser),
                       QStringLiteral("--clear-groups")} +
           command;
}

}  // namespace

class TestRuntimeFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderChoice_data();
    void folderChoice();
    void clientRefusesAnotherUsersListener();
    void serverClosesOnAnotherUsersClient();
};

void TestRuntimeFolder::folderChoice_data() {
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("usesRuntime");
    QTest::newRow("own runtime folder, 0700") << "own" << true;
    QTest::newRow("own runtime folder, 0755") << "open runtime" << false;
    QTest::newRow("our folder there open, tightened") << "open quibra" << true;
    QTest::newRow("our folder there is a link") << "linked quibra" << false;
    QTest::newRow("runtime folder of another user") << "foreign runtime" << false;
    QTest::newRow("our folder there owned by another user") << "foreign quibra" << false;
}

// Where the instance keeps its files and where a launch looks for its
// socket: always the same folder, and never one another user holds.
void TestRuntimeFolder::folderChoice() {
    QFETCH(QString, setUp);
    QFETCH(bool, usesRuntime);
    if (setUp.startsWith(QLatin1String("foreign")) && ::geteuid() != 0) QSKIP("needs root to give a folder away");
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const QString ours = runtime + QStringLiteral("/quibra");
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(setMode(runtime, 0700));
    if (setUp == QLatin1String("open runtime")) QVERIFY(setMode(runtime, 0755));
    if (setUp == QLatin1String("open quibra")) {
        QVERIFY(QDir().mkpath(ours));
        QVERIFY(setMode(ours, 0755));
    }
    if (setUp == QLatin1String("linked quibra")) {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), ours));
    }
    if (setUp == QLatin1String("foreign runtime")) QVERIFY(giveToOtherUser(runtime));
    if (setUp == QLatin1String("foreign quibra")) {
        QVERIFY(QDir().mkpath(ours));
        QVERIFY(setMode(ours, 0700));
        QVERIFY(giveToOtherUser(ours));
    }

    const Environment environment(runtime, cache);
    const QString folder = AppPaths::privateTempDir();
    const QString expected = usesRuntime ? ours : cache + QStringLiteral("/Quibra/tmp");
    QCOMPARE(folder, expected);
    QVERIFY(PrivateFolder::isPrivate(QFile::encodeName(folder).toStdString(), true));
    QCOMPARE(QString::fromStdString(instanceSocketPath()), expected + '/' + QLatin1String(InstanceWire::kFileName));
    // What is not ours is left as it was.
    if (setUp == QLatin1String("foreign quibra")) {
        QCOMPARE(QFileInfo(ours).ownerId(), kOtherUser);
        QVERIFY(!AppPaths::ensurePrivateDir(ours));
    }
}

// A listener of another user's on the socket path never hears the request
// (it would carry a sign-in token), and the launch does not count it as
// forwarded.
void TestRuntimeFolder::clientRefusesAnotherUsersListener() {
    if (::geteuid() != 0) QSKIP("needs root to run a listener as another user");
    QTemporaryDir dir;
    QVERIFY(setMode(dir.path(), 0777));
    const QString socketPath = dir.filePath(QStringLiteral("instance.sock"));
    const QString heard = dir.filePath(QStringLiteral("heard"));
    const QString listener = QStringLiteral(
        "import socket, sys\n"
        "s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(1)\n"
        "print('ready', flush=True)\n"
        "c, _ = s.accept(); c.settimeout(10)\n"
        "data = b''\n"
        "try:\n"
        "    while True:\n"
        "        chunk = c.recv(4096)\n"
        "        if not chunk: break\n"
        "        data += chunk\n"
        "        c.sendall(b'ok\\n')\n"
        "except Exception: pass\n"
        "open(sys.argv[2], 'wb').write(data)\n");
    QProcess peer;
    peer.start(QStringLiteral("setpriv"),
               asOtherUser({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), listener, socketPath, heard}));
    QVERIFY2(peer.waitForReadyRead(30000), peer.readAllStandardError().constData());

    std::string error;
    const InstanceSocketClient client(QFile::encodeName(socketPath).toStdString(), InstanceWire::kTimeoutMs);
    QCOMPARE(client.forward(InstanceWire::encode(InstanceWire::kOpenUrl, "quibra://auth?token=secret"), &error),
             InstanceSocketClient::Outcome::refused);
    QCOMPARE(error, std::string("the socket belongs to another user"));
    QVERIFY(peer.waitForFinished(30000));
    QFile file(heard);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray());
}

// A client of another user's that reached the instance's socket is closed
// on unheard; the instance's own user is still served.
void TestRuntimeFolder::serverClosesOnAnotherUsersClient() {
    if (::geteuid() != 0) QSKIP("needs root to run a client as another user");
    QTemporaryDir dir;
    QVERIFY(setMode(dir.path(), 0777));
    const QString socketPath = dir.filePath(QStringLiteral("instance.sock"));
    QList<QByteArray> lines;
    InstanceSocketServer server(4096, InstanceWire::kTimeoutMs, [&lines](const QByteArray &line) {
        lines << line;
        return QByteArrayLiteral("ok\n");
    });
    QString why;
    QCOMPARE(server.listen(socketPath, &why), InstanceSocketServer::Listen::listening);
    QVERIFY(setMode(socketPath, 0777));

    const QString client = QStringLiteral(
        "import socket, sys\n"
        "s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.settimeout(10)\n"
        "s.sendall(b'{\"kind\":\"action\",\"value\":\"full-snip\"}\\n')\n"
        "try:\n"
        "    answer = s.recv(64)\n"
        "except OSError:\n"
        "    answer = b''\n"  // closed unread: a reset
        "print('answer:' + answer.decode(), flush=True)\n");
    QProcess peer;
    peer.start(QStringLiteral("setpriv"),
               asOtherUser({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), client, socketPath}));
    // The server runs on this thread: the event loop serves it while the
    // peer waits for an answer.
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 30000);
    QCOMPARE(peer.exitCode(), 0);
    QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("answer:"));

    // The same user's launch, served after it (from a thread of its own,
    // as the server answers on this one): the marker that the event loop
    // went past the other user's connection.
    const std::string request = InstanceWire::encode(InstanceWire::kRunAction, "area-snip");
    std::atomic<int> outcome{-1};
    std::thread own([&] {
        const InstanceSocketClient launch(QFile::encodeName(socketPath).toStdString(), InstanceWire::kTimeoutMs);
        outcome = int(launch.forward(request, nullptr));
    });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.load() >= 0, 30000);
    own.join();
    QCOMPARE(outcome.load(), int(InstanceSocketClient::Outcome::forwarded));
    QCOMPARE(lines, QList<QByteArray>{QByteArray::fromStdString(request)});
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestRuntimeFolder)
#include "tst_runtime_folder.moc"
