// What a launch of the real program loads: a forwarding launch no Qt at all
// (it speaks to the instance over its local socket); a running instance,
// before anyone records, trims, plays a video or recognizes text, none of
// FFmpeg, Tesseract, Leptonica or Qt Multimedia; before anything is sent over
// the network, neither Qt Network nor its Kerberos and proxy libraries;
// before the account key is needed, not the secret service's client (nor
// GLib's GIO under it); before anyone records or looks at the microphone's
// grant, not the sound server's client.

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

// The libraries named in the dynamic linker's "file=…" lines (LD_DEBUG=files),
// those loaded at start and those opened later alike.
QStringList loadedFiles(const QByteArray &debugOutput) {
    QStringList names;
    for (const QByteArray &line : debugOutput.split('\n')) {
        const qsizetype at = line.indexOf("file=");
        if (at < 0) continue;
        const QByteArray file = line.mid(at + 5).split(' ').first().split('[').first();
        names << QString::fromLocal8Bit(file.mid(file.lastIndexOf('/') + 1));
    }
    names.removeDuplicates();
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
    // `loaded`: the files the dynamic linker loaded into the launch, when
    // asked.
    int launchAgain(const QStringList &arguments, QStringList *loaded = nullptr) {
        QProcess again;
        QProcessEnvironment launchEnv = env;
        if (loaded) launchEnv.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        again.setProcessEnvironment(launchEnv);
        again.start(QStringLiteral(QUIBRA_BINARY), arguments);
        if (!again.waitForFinished(15000)) return -1;
        if (loaded) *loaded = loadedFiles(again.readAllStandardError());
        return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -2;
    }
    QStringList mappedLibraries() const {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        return maps.open(QIODevice::ReadOnly) ? startupLibraryNames(maps.readAll()) : QStringList();
    }
};

const QStringList kHeavyLibraries = {
    QStringLiteral("libavcodec"),       QStringLiteral("libavformat"),       QStringLiteral("libswscale"),
    QStringLiteral("libtesseract"),     QStringLiteral("liblept"),           QStringLiteral("libx264"),
    QStringLiteral("libQt6Multimedia"), QStringLiteral("quibra_multimedia"), QStringLiteral("libQt6Network"),
    QStringLiteral("libgssapi_krb5"),   QStringLiteral("libkrb5"),           QStringLiteral("libproxy"),
    QStringLiteral("libsecret"),        QStringLiteral("libqt6keychain"),    QStringLiteral("libgio"),
    QStringLiteral("libpulse")};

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
        QVERIFY2(listsLibrary(names, QStringLiteral("libc.so")), qPrintable(names.join(' ')));
        for (const QString &heavy : kHeavyLibraries + QStringList{QStringLiteral("libQt6"), QStringLiteral("libdbus"),
                                                                  QStringLiteral("libicu")}) {
            QVERIFY2(!listsLibrary(names, heavy), qPrintable(heavy + " in " + names.join(' ')));
        }
    }

    // Once start-up is through and a forwarded action was served (it opens
    // the Capture Vault window), the instance's libraries are read.
    void aRunningInstanceLoadsTheMediaAndTextStacksOnlyWhenUsed() {
        StartupInstance quibra;
        QVERIFY(quibra.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(quibra.log().contains("launch finished"), 30000);
        // The forwarding launch loads no Qt library, not even later.
        QStringList forwarding;
        QCOMPARE(quibra.launchAgain({QStringLiteral("--action"), QStringLiteral("capture-vault")}, &forwarding), 0);
        QVERIFY2(listsLibrary(forwarding, QStringLiteral("libc.so")), qPrintable(forwarding.join(' ')));
        QVERIFY2(!listsLibrary(forwarding, QStringLiteral("libQt6")), qPrintable(forwarding.join(' ')));
        QVERIFY2(!listsLibrary(forwarding, QStringLiteral("libquibra_application")), qPrintable(forwarding.join(' ')));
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
