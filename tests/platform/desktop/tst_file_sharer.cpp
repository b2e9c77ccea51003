// Sharing a file with other applications: the desktop portal's application
// chooser over the (private) session bus, given the file as a descriptor;
// the default application when no portal answers; and the mail helper.
#include "platform/desktop/FileSharer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The portal's OpenURI on its own bus connection: records what it was asked
// to open (the file behind the descriptor, the parent window, "ask").
class FakeOpenUriPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")

public:
    // What one accepted OpenFile call carried. It keeps the file's stat data rather than the
    // descriptor, which is enough to recognise the file later.
    struct Request {
        QString parent;
        struct stat file {};
        bool ask = false;
    };
    QList<Request> requests;
    // While set, OpenFile replies with an access error and adds no request. It can be switched in
    // the middle of a test.
    bool refuse = false;

    // Takes the portal's name on a separate connection, after the object is in place, so that a
    // caller finding the name also finds OpenFile. False means that the bus, the object or the
    // name was not available.
    bool start() {
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        if (!m_connection.isConnected()) return false;
        if (!m_connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                         QDBusConnection::ExportAllSlots))
            return false;
        return m_connection.registerService(QString::fromLatin1(FileSharer::kPortalService));
    }
    // Releases the name and the connection, so the portal exists on the bus only as long as this
    // object does.
    ~FakeOpenUriPortal() override {
        m_connection.unregisterService(QString::fromLatin1(FileSharer::kPortalService));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString &parent, const QDBusUnixFileDescriptor &fd, const QVariantMap &options) {
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused"));
            return {};
        }
        Request request;
        request.parent = parent;
        // The stat is taken during the call, while the argument still holds its descriptor open.
        // An invalid descriptor leaves the zeroed struct, which won't match the real file's inode.
        if (fd.isValid()) fstat(fd.fileDescriptor(), &request.file);
        request.ask = options.value(QStringLiteral("ask")).toBool();
        requests << request;
        // A fixed request handle. No response signal follows it, so the sharer has to report its
        // outcome from this reply alone.
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t"));
    }

private:
    QDBusConnection m_connection{QString()};
};

class TestFileSharer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chooserGetsTheFileItself();
    void defaultApplicationWithoutAPortal_data();
    void defaultApplicationWithoutAPortal();
    void mailHelperGetsTheFileAsAnAttachment();
};

namespace {

// Stands in for starting programs: it records each command line and answers with `starts`. The
// launcher captures `this`, so the object must stay where it is for as long as the sharer may
// launch something. `starts` is read at each launch, so a test can change it after attach().
struct SharerLaunches {
    QList<QStringList> commands;  // program, then arguments
    bool starts = true;
    void attach(FileSharer &sharer) {
        sharer.setLauncher([this](const QString &program, const QStringList &arguments) {
            commands << (QStringList{program} + arguments);
            return starts;
        });
    }
};

FileSharer::Outcome openWithAndWait(FileSharer &sharer, const QString &path, quintptr parent) {
    std::optional<FileSharer::Outcome> outcome;
    sharer.openWith(path, parent, [&](FileSharer::Outcome o) { outcome = o; });
    // Leaving early would let a late callback write to a dead local variable, so a missing outcome
    // ends the program.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000)) qFatal("no outcome");
    return *outcome;
}

// Writes a small file whose name has a space, a # and a non-ASCII letter, to catch lost quoting or
// encoding. The content is no real video; these tests only look at which file is passed on. The
// QFile closes, and so flushes, on return.
QString sharedFile(const QTemporaryDir &dir) {
    const QString path = dir.path() + QStringLiteral("/Quibra Recording #2 ä.mp4");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("not really a video");
    return path;
}

}  // namespace

void TestFileSharer::chooserGetsTheFileItself() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    FakeOpenUriPortal portal;
    QVERIFY(portal.start());
    QTemporaryDir dir;
    const QString path = sharedFile(dir);
    FileSharer sharer;
    SharerLaunches launches;
    launches.attach(sharer);
    QVERIFY(sharer.hasApplicationChooser());
    QCOMPARE(openWithAndWait(sharer, path, 0x3a00007), FileSharer::Outcome::chooserShown);
    QCOMPARE(portal.requests.size(), 1);
    const FakeOpenUriPortal::Request &request = portal.requests.first();
    struct stat expected {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &expected), 0);
    // Inode and device together identify a file, so a match means that the descriptor leads to
    // this very file and not to a copy.
    QCOMPARE(request.file.st_ino, expected.st_ino);
    QCOMPARE(request.file.st_dev, expected.st_dev);
    QVERIFY(request.ask);
    // The window number goes out in hexadecimal without a prefix: 0x3a00007 becomes "x11:3a00007".
    QCOMPARE(request.parent, QStringLiteral("x11:3a00007"));
    QVERIFY(launches.commands.isEmpty());

    // A portal that refuses: the file still opens, with its default application.
    portal.refuse = true;
    // The chooser step launched nothing, so the single command below comes from this fallback.
    QCOMPARE(openWithAndWait(sharer, path, 0), FileSharer::Outcome::openedWithDefault);
    QCOMPARE(launches.commands, (QList<QStringList>{{"xdg-open", path}}));
}

void TestFileSharer::defaultApplicationWithoutAPortal_data() {
    QTest::addColumn<bool>("starts");
    QTest::addColumn<int>("outcome");
    QTest::newRow("opener starts") << true << int(FileSharer::Outcome::openedWithDefault);
    QTest::newRow("no opener") << false << int(FileSharer::Outcome::failed);
}

void TestFileSharer::defaultApplicationWithoutAPortal() {
    QFETCH(bool, starts);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString path = sharedFile(dir);
    // No bus, so no portal.
    FileSharer sharer{QDBusConnection(QString())};
    SharerLaunches launches;
    launches.starts = starts;
    launches.attach(sharer);
    QVERIFY(!sharer.hasApplicationChooser());
    QCOMPARE(int(openWithAndWait(sharer, path, 0)), outcome);
    // The attempt is recorded before the launcher answers, so the command is the same in both rows
    // and only the outcome differs.
    QCOMPARE(launches.commands, (QList<QStringList>{{"xdg-open", path}}));
    // A file that can't be opened for reading is not sent to a chooser either.
    launches.commands.clear();
    // This file was never created, yet the default opener is still tried and its answer decides
    // the outcome, as for a file that exists.
    QCOMPARE(int(openWithAndWait(sharer, dir.filePath("gone.mp4"), 0)), outcome);
    QCOMPARE(launches.commands, (QList<QStringList>{{"xdg-open", dir.filePath("gone.mp4")}}));
}

void TestFileSharer::mailHelperGetsTheFileAsAnAttachment() {
    QTemporaryDir dir;
    const QString path = sharedFile(dir);
    // Mail goes through a helper program, so an unconnected bus must not matter.
    FileSharer sharer{QDBusConnection(QString())};
    SharerLaunches launches;
    launches.attach(sharer);
    QStringList looked;
    bool found = true;
    // Both variables are captured by reference, so changing `found` later changes the finder's
    // answer.
    sharer.setProgramFinder([&](const QString &program) {
        looked << program;
        return found;
    });
    QVERIFY(sharer.canSendByEmail());
    QCOMPARE(looked, QStringList{"xdg-email"});
    QVERIFY(sharer.sendByEmail(path));
    // The path is one separate argument, with no shell in between, so its space and # need no
    // quoting.
    QCOMPARE(launches.commands, (QList<QStringList>{{"xdg-email", "--attach", path}}));
    // The earlier lookup succeeded; a false answer now shows that canSendByEmail() looks again
    // instead of remembering.
    found = false;
    QVERIFY(!sharer.canSendByEmail());
    launches.starts = false;
    QVERIFY(!sharer.sendByEmail(path));
}

QTEST_MAIN(TestFileSharer)
#include "tst_file_sharer.moc"
