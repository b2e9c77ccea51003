// "Reveal Diagnostic Log" shows the log file selected in the file manager
// (a fake org.freedesktop.FileManager1 on the private test bus).
#include "platform/desktop/FileRevealer.h"
#include "windows/about/AboutView.h"
#include "windows/about/AboutWidgets.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Stands in for the desktop's file manager. The interface name in Q_CLASSINFO has to match the one
// callers address, or the bus finds no ShowItems on the object.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

    bool start() {
        // A named connection is separate from sessionBus(), so the call travels over the bus as it
        // would to another process.
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("about-file-manager"));
        if (!m_connection.isConnected()) return false;
        // The object is exported before the service name is taken, so whoever sees the name can
        // already reach the object.
        if (!m_connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                         QDBusConnection::ExportAllSlots))
            return false;
        return m_connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        // Frees the connection name, so a later start() opens a new connection instead of getting
        // this one back.
        QDBusConnection::disconnectFromBus(QStringLiteral("about-file-manager"));
    }

public Q_SLOTS:
    // The second parameter is unused but has to stay: the D-Bus signature of the call is made of
    // both.
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }

private:
    QDBusConnection m_connection{QString()};
};

class TestAboutReveal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void revealsTheLogFile() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        FakeFileManager manager;
        QVERIFY(manager.start());
        QTemporaryDir dir;
        const QString log = dir.path() + QStringLiteral("/Logs/quibra.log");
        QDir().mkpath(dir.path() + QStringLiteral("/Logs"));
        QFile(log).open(QIODevice::WriteOnly);
        FileRevealer revealer;
        QStringList openedFolders;
        // Records any folder opened instead of showing the file; the list has to stay empty, which
        // proves that the file manager took the call.
        revealer.setFolderOpener([&](const QString &folder, std::function<void(bool)> done) {
            openedFolders << folder;
            done(true);
        });
        AboutServices services;
        services.revealer = &revealer;
        services.logFile = log;
        AboutView view(services);
        QVERIFY(view.logButton()->isEnabled());
        QCOMPARE(view.logButton()->text(), QStringLiteral("Reveal Diagnostic Log"));
        QTest::mouseClick(view.logButton(), Qt::LeftButton);
        // The D-Bus call is delivered by the event loop, so the test waits for it.
        QTRY_COMPARE(manager.shown.size(), 1);
        QCOMPARE(manager.shown.first(), QStringList{QUrl::fromLocalFile(log).toString()});
        QVERIFY(openedFolders.isEmpty());
    }

    void noRevealerNoButton() {
        // Neither a revealer nor a log file is set; the button exists all the same, but disabled.
        AboutServices services;
        AboutView view(services);
        QVERIFY(!view.logButton()->isEnabled());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAboutReveal)
#include "tst_about_reveal.moc"
