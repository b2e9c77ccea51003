// What a launch of the real program loads: a forwarding launch only Qt Core
// (it speaks to the instance over its local socket); a running instance,
// before anyone records, trims or recognizes text, none of FFmpeg, Tesseract
// or Leptonica.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList startupLibraryNames(const QByteArray &listing) {
    QStringList names;
    for (const QByteArray &line : listing.split('\n')) {
        // The dynamic linker's trace starts a line with the name, a maps line
        // ends with the path.
        for (const QByteArray &token : line.simplified().split(' ')) {
            if (!token.contains(".so")) continue;
            names << QString::fromLocal8Bit(token.mid(token.lastIndexOf('/') + 1));
            break;
        }
    }
    return names;
}

bool listsLibrary(const QStringList &names, const QString &prefix) {
    return std::any_of(names.begin(), names.end(), [&prefix](const QString &name) { return name.startsWith(prefix); });
}

// The real program with private data and settings folders.
struct StartupInstance {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;
    StartupInstance() {
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUIBRA_BACKENDS"), QStringLiteral("hotkeys=null"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUIBRA_BINARY), QStringList());
    }
    ~StartupInstance() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
    QByteArray log() const {
        QFile file(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int launchAgain(const QStringList &arguments) {
        QProcess again;
        again.setProcessEnvironment(env);
        again.start(QStringLiteral(QUIBRA_BINARY), arguments);
        if (!again.waitForFinished(15000)) return -1;
        return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -2;
    }
    QStringList mappedLibraries() const {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        return maps.open(QIODevice::ReadOnly) ? startupLibraryNames(maps.readAll()) : QStringList();
    }
};

const QStringList kHeavyLibraries = {QStringLiteral("libavcodec"), QStringLiteral("libavformat"),
                                     QStringLiteral("libswscale"), QStringLiteral("libtesseract"),
                                     QStringLiteral("liblept"),    QStringLiteral("libx264")};

}  // namespace

class TestStartupLibrariesX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The dynamic linker's own list of what the executable loads at start.
    void theFrontLoadsOnlyWhatForwardingNeeds() {
        QProcess trace;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
        trace.setProcessEnvironment(env);
        trace.start(QStringLiteral(QUIBRA_BINARY), {QStringLiteral("--version")});
        QVERIFY(trace.waitForFinished(15000));
        const QStringList names = startupLibraryNames(trace.readAllStandardOutput());
        QVERIFY2(listsLibrary(names, QStringLiteral("libQt6Core")), qPrintable(names.join(' ')));
        for (const QString &heavy :
             kHeavyLibraries + QStringList{QStringLiteral("libQt6Gui"), QStringLiteral("libQt6Widgets"),
                                           QStringLiteral("libQt6Multimedia"), QStringLiteral("libQt6DBus"),
                                           QStringLiteral("libQt6Network"), QStringLiteral("libdbus")}) {
            QVERIFY2(!listsLibrary(names, heavy), qPrintable(heavy + " in " + names.join(' ')));
        }
    }

    // Once start-up is through and a forwarded action was served (it opens
    // the Capture Vault window), the instance's libraries are read.
    void aRunningInstanceLoadsTheMediaAndTextStacksOnlyWhenUsed() {
        StartupInstance quibra;
        QVERIFY(quibra.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(quibra.log().contains("launch finished"), 30000);
        QCOMPARE(quibra.launchAgain({QStringLiteral("--action"), QStringLiteral("capture-vault")}), 0);
        QCOMPARE(quibra.process.state(), QProcess::Running);
        const QStringList names = quibra.mappedLibraries();
        QVERIFY2(listsLibrary(names, QStringLiteral("libQt6Widgets")), qPrintable(names.join(' ')));
        for (const QString &heavy : kHeavyLibraries) {
            QVERIFY2(!listsLibrary(names, heavy), qPrintable(heavy + " in " + names.join(' ')));
        }
        QCOMPARE(quibra.launchAgain({QStringLiteral("--version")}), 0);
        quibra.process.terminate();
        QVERIFY(quibra.process.waitForFinished(30000));
        QCOMPARE(quibra.process.exitCode(), 0);
    }
};

QTEST_MAIN(TestStartupLibrariesX11)
#include "tst_startup_libraries_x11.moc"
