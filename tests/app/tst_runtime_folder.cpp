// The folder that holds the instance's socket and upload bodies is used only
// when it is the user's own and closed to others, and both ends of the
// socket talk only to a process of the same user. The cases with another
// owner run as root, with a listener and a client in a child process that
// dropped to a second user.
#include "app/InstanceSocketClient.h"
#include "app/InstanceSocketPath.h"
#include "app/InstanceSocketServer.h"
#include "app/InstanceWire.h"
#include "support/AppPaths.h"
#include "support/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// Runs `peer` in a child process that has dropped to the second user, with
// system calls alone (no program is loaded, so nothing but the socket needs
// the second user's access). The child's one-line report comes back through
// a pipe; reportOf() waits for it with the event loop running.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

class OtherUserPeer {
public:
    explicit OtherUserPeer(const std::function<std::string()> &peer) {
        if (::pipe2(m_pipe, O_CLOEXEC) != 0) return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(m_pipe[0]);
            std::string report = "no second user";
            if (::setgroups(0, nullptr) == 0 && ::setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0)
                report = peer();
            report += '\n';
            [[maybe_unused]] const ssize_t n = ::write(m_pipe[1], report.data(), report.size());
            ::_exit(0);
        }
        ::close(m_pipe[1]);
        ::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK);
    }
    ~OtherUserPeer() {
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
        ::close(m_pipe[0]);
    }
    // Lines the child wrote so far.
    QByteArray output() {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0) m_output.append(buffer, n);
        return m_output;
    }

private:
    int m_pipe[2] = {-1, -1};
    pid_t m_child = -1;
    QByteArray m_output;
};

// A socket in the abstract namespace: this sandbox may deny a second user
// every file, folders such as /tmp included, and the uid check does not
// depend on where the socket lives.
std::string abstractName(const char *what) {
    return std::string(1, '\0') + "quibra-test-" + std::to_string(::getpid()) + '-' + what;
}

sockaddr_un addressOf(const std::string &name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    return address;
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
    if (::geteuid() != 0) QSKIP("needs root to listen as another user");
    const std::string socketName = abstractName("listener");
    const sockaddr_un address = addressOf(socketName);
    OtherUserPeer listener([&address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0)
            return std::string("cannot listen");
        // The first connection is the test's probe for the listener.
        ::close(::accept(fd, nullptr, nullptr));
        const int connection = ::accept(fd, nullptr, nullptr);
        std::string heard;
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(connection, buffer, sizeof buffer, 0)) > 0) {
            heard.append(buffer, size_t(n));
            ::send(connection, "ok\n", 3, MSG_NOSIGNAL);
        }
        return "heard:" + heard;
    });

    std::string error;
    const InstanceSocketClient client(socketName, InstanceWire::kTimeoutMs);
    // Until the child listens.
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && listener.output().isEmpty();) {
        const Descriptor probe{::socket(AF_UNIX, SOCK_STREAM, 0)};
        if (::connect(probe.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) break;
        QTest::qWait(20);
    }
    QCOMPARE(client.forward(InstanceWire::encode(InstanceWire::kOpenUrl, "quibra://auth?token=secret"), &error),
             InstanceSocketClient::Outcome::refused);
    QCOMPARE(error, std::string("the socket belongs to another user"));
    QTRY_COMPARE(listener.output(), QByteArray("heard:\n"));
}

// A client of another user's that reached the instance's socket is closed
// on unheard; the instance's own user is still served.
void TestRuntimeFolder::serverClosesOnAnotherUsersClient() {
    if (::geteuid() != 0) QSKIP("needs root to connect as another user");
    const std::string socketName = abstractName("server");
    QList<QByteArray> lines;
    InstanceSocketServer server(4096, InstanceWire::kTimeoutMs, [&lines](const QByteArray &line) {
        lines << line;
        return QByteArrayLiteral("ok\n");
    });
    QString why;
    QCOMPARE(server.listen(QFile::decodeName(QByteArray::fromStdString(socketName)), &why),
             InstanceSocketServer::Listen::listening);

    const sockaddr_un address = addressOf(socketName);
    OtherUserPeer client([&address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return std::string("cannot connect");
        const std::string line = InstanceWire::encode(InstanceWire::kRunAction, "full-snip");
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);  // a close or a reset: nothing
        return "answer:" + std::string(buffer, size_t(std::max<ssize_t>(n, 0)));
    });
    // The server runs on this thread: the event loop serves it while the
    // child waits for an answer.
    QTRY_COMPARE_WITH_TIMEOUT(client.output(), QByteArray("answer:\n"), 30000);

    // The same user's launch, served after it (from a thread of its own,
    // as the server answers on this one): the marker that the event loop
    // went past the other user's connection.
    const std::string request = InstanceWire::encode(InstanceWire::kRunAction, "area-snip");
    std::atomic<int> outcome{-1};
    std::thread own([&] {
        const InstanceSocketClient launch(socketName, InstanceWire::kTimeoutMs);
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
