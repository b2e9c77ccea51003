// Show in Folder: the file manager's ShowItems over the (private) session bus,
// and the folder opened instead when no file manager answers.
#include "platform/desktop/FileRevealer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// A file manager on its own bus connection, recording what it was asked to show.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Holds one entry per accepted ShowItems call, with that call's whole URI list, so a test can
    // tell two calls from one call with two files.
    QList<QStringList> shown;
    // While set, ShowItems answers with a D-Bus error and records nothing.
    bool refuse = false;

    // Uses a named connection of its own, so the caller on sessionBus() reaches it over the bus as
    // it would another program. The object is registered before the service name: a caller that
    // sees the name must already find the object behind it. Returns false at the first step that
    // fails.
    bool start() {
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
        if (!m_connection.isConnected()) return false;
        if (!m_connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                         QDBusConnection::ExportAllSlots))
            return false;
        return m_connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    // Gives the name up so that a later test or row starts with no file manager on the bus, and
    // drops the named connection so that start() can open it afresh.
    ~FakeFileManager() override {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    }

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) {
        if (refuse) {
            // The error reply takes the place of the normal empty reply, so the caller sees a
            // failed call.
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
            return;
        }
        shown.append(uris);
    }

private:
    // QDBusConnection has no default constructor; the empty name gives an unconnected placeholder
    // until start() replaces it.
    QDBusConnection m_connection{QString()};
};

class TestFileRevealer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheFileInTheFileManager();
    void opensTheFolderWhenNoFileManagerAnswers_data();
    void opensTheFolderWhenNoFileManagerAnswers();
    void theDesktopOpenerSaysWhetherItWorked_data();
    void theDesktopOpenerSaysWhetherItWorked();
};

namespace {

// Runs reveal() and waits for its outcome.
FileRevealer::Outcome reveal(FileRevealer &revealer, const QString &path) {
    std::optional<FileRevealer::Outcome> outcome;
    revealer.reveal(path, [&](FileRevealer::Outcome o) { outcome = o; });
    // The callback writes to this function's local variable, so returning without an outcome would
    // leave it a dangling reference. Aborting avoids that, and QVERIFY can't be used in a function
    // that returns a value.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000)) qFatal("no outcome");
    return *outcome;
}

}  // namespace

void TestFileRevealer::showsTheFileInTheFileManager() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    FakeFileManager manager;
    QVERIFY(manager.start());
    QTemporaryDir dir;
    // A name that needs escaping in a URI must arrive as the same file.
    const QString path = dir.path() + QStringLiteral("/Quibra Screenshot #1 ä.png");
    QFile(path).open(QIODevice::WriteOnly);
    FileRevealer revealer;
    QStringList opened;
    // The opener would report success if asked, so only the outcome and the empty list below show
    // that it was left alone.
    revealer.setFolderOpener([&](const QString &folder, std::function<void(bool)> done) {
        opened << folder;
        done(true);
    });
    QCOMPARE(reveal(revealer, path), FileRevealer::Outcome::shownInFileManager);
    QCOMPARE(manager.shown.size(), 1);
    QCOMPARE(manager.shown.first().size(), 1);
    // An unescaped # would start the URI's fragment and cut the path short, so this comparison
    // fails unless the name was encoded.
    QCOMPARE(QUrl(manager.shown.first().first()).toLocalFile(), path);
    QVERIFY(manager.shown.first().first().startsWith(QStringLiteral("file:///")));
    QVERIFY(opened.isEmpty());
}

void TestFileRevealer::opensTheFolderWhenNoFileManagerAnswers_data() {
    QTest::addColumn<bool>("managerRefuses");
    QTest::addColumn<bool>("openerWorks");
    QTest::addColumn<int>("outcome");
    QTest::newRow("no file manager") << false << true << int(FileRevealer::Outcome::openedFolder);
    QTest::newRow("file manager fails") << true << true << int(FileRevealer::Outcome::openedFolder);
    QTest::newRow("nothing works") << true << false << int(FileRevealer::Outcome::failed);
}

void TestFileRevealer::opensTheFolderWhenNoFileManagerAnswers() {
    QFETCH(bool, managerRefuses);
    QFETCH(bool, openerWorks);
    QFETCH(int, outcome);
    std::unique_ptr<FakeFileManager> manager;
    // In the "no file manager" row nothing is created, so nobody owns the name on the bus and the
    // call has no one to answer it.
    if (managerRefuses) {
        manager = std::make_unique<FakeFileManager>();
        manager->refuse = true;
        QVERIFY(manager->start());
    }
    QTemporaryDir dir;
    // The file itself is not created; what counts here is the folder derived from its path.
    const QString path = dir.path() + "/capture.png";
    FileRevealer revealer;
    QStringList opened;
    revealer.setFolderOpener([&](const QString &folder, std::function<void(bool)> done) {
        opened << folder;
        done(openerWorks);
    });
    QCOMPARE(int(reveal(revealer, path)), outcome);
    // Exactly one call with the containing folder, also in the row where the opener reports
    // failure: there is no second try.
    QCOMPARE(opened, QStringList{dir.path()});
}

void TestFileRevealer::theDesktopOpenerSaysWhetherItWorked_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("opened");
    // xdg-open's own code when nothing can open a folder.
    QTest::newRow("no application for folders") << "exit 3" << false;
    // It tries every opener it knows first, which can take many seconds: a
    // late failure is still a failure, so the user gets the folder's notice.
    QTest::newRow("gives up after a long search") << "sleep 4; exit 3" << false;
    QTest::newRow("handed to a program") << "exit 0" << true;
    QTest::newRow("stays with the program it started") << "sleep 4; exit 0" << true;
    // A null string, unlike an empty one, means that no script is written at all.
    QTest::newRow("no xdg-open at all") << QString() << false;
}

// The real opener, with a stand-in xdg-open first on the PATH.
void TestFileRevealer::theDesktopOpenerSaysWhetherItWorked() {
    QFETCH(QString, script);
    QFETCH(bool, opened);
    QTemporaryDir bin;
    if (!script.isNull()) {
        QFile tool(bin.path() + "/xdg-open");
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write(("#!/bin/sh\n" + script + "\n").toUtf8());
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // Without a script the PATH is only the empty folder, so an installed xdg-open can't be found.
    // With one, the old PATH follows it, because the script's own sleep is looked up there.
    qputenv("PATH", script.isNull() ? bin.path().toUtf8() : bin.path().toUtf8() + ':' + path);
    std::optional<bool> answer;
    int answers = 0;
    FileRevealer::defaultFolderOpener()(bin.path(), [&](bool worked) {
        answer = worked;
        ++answers;
    });
    // The limit leaves ample room for the 4 second scripts. The result is kept in a variable so
    // that PATH is put back before a failing QVERIFY can leave the function.
    const bool answered = QTest::qWaitFor([&] { return answer.has_value(); }, 30000);
    qputenv("PATH", path);
    QVERIFY(answered);
    QCOMPARE(*answer, opened);
    QCOMPARE(answers, 1);
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestFileRevealer)
#include "tst_file_revealer.moc"
