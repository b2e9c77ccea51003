// Application names from desktop entries: reading an entry, matching a
// window's WM_CLASS to it, the order of the data folders, and noticing
// newly installed applications.
#include "platform/desktop/DesktopAppNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Exercises DesktopAppNames at two levels: parseEntry gets raw entry bytes directly, while the
// lookups run over temporary data folders that writeEntry fills. The table-driven tests take their
// rows from the slot of the same name ending in _data, and no state is shared between tests.
// Registering std::optional<QString> as a metatype lets it be a test column, where an empty value
// means that the entry must be refused.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A fileName such as "kde/kate.desktop" may name a subfolder, so the parent path is created first.
// Failure ends the run through qFatal, because QVERIFY would only return from this helper and let
// the test go on without its entry.
void writeEntry(const QString &dataDir, const QString &fileName, const QByteArray &contents) {
    const QString path = dataDir + "/applications/" + fileName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) qFatal("cannot write entry");
}

}  // namespace

class TestDesktopAppNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsing_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::optional<QString>>("name");
        const QByteArray base = "[Desktop Entry]\nType=Application\nName=Text Editor\n";
        QTest::newRow("plain") << base << "en_US" << std::optional<QString>("Text Editor");
        // Both German names fit de_AT; the one with the country must win although the plain
        // language comes first in the file.
        QTest::newRow("translated, country first") << base + "Name[de]=Texteditor\nName[de_AT]=Texteditor (AT)\n"
                                                   << "de_AT" << std::optional<QString>("Texteditor (AT)");
        // There is no de_CH name, so the lookup falls back to de, and the encoding suffix must not
        // get in the way.
        QTest::newRow("translated, language") << base + "Name[de]=Texteditor\n"
                                              << "de_CH.UTF-8" << std::optional<QString>("Texteditor");
        // After C++ unescaping the entry holds A\sB\\C; \s then stands for a space and the double
        // backslash for a single one.
        QTest::newRow("escapes") << QByteArray("[Desktop Entry]\nType=Application\nName=A\\sB\\\\C\n") << "C"
                                 << std::optional<QString>("A B\\C");
        QTest::newRow("not an application")
            << QByteArray("[Desktop Entry]\nType=Link\nName=Site\n") << "C" << std::optional<QString>();
        QTest::newRow("hidden means removed") << base + "Hidden=true\n"
                                              << "C" << std::optional<QString>();
        // The action's Name comes before the main group, so a parser that took the first Name it
        // met would return New Window.
        QTest::newRow("other groups ignored")
            << QByteArray("[Desktop Action new]\nName=New Window\n[Desktop Entry]\nType=Application\nName=Browser\n")
            << "C" << std::optional<QString>("Browser");
        QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\n") << "C"
                                 << std::optional<QString>();
    }
    void parsing() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, locale);
        QFETCH(std::optional<QString>, name);
        const auto entry = DesktopAppNames::parseEntry("x", contents, locale);
        // Reduces the entry to its optional name, so refused and accepted rows go through one
        // comparison.
        QCOMPARE(entry ? std::optional<QString>(entry->name) : std::nullopt, name);
    }

    void matching_data() {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("wmClass");
        QTest::addColumn<QString>("name");
        // No entry written by matching() is called soffice, so the name has to come from the
        // class.
        QTest::newRow("StartupWMClass") << "soffice"
                                        << "libreoffice-writer"
                                        << "LibreOffice Writer";
        QTest::newRow("StartupWMClass in another case") << "x"
                                                        << "LIBREOFFICE-WRITER"
                                                        << "LibreOffice Writer";
        QTest::newRow("file name") << "gedit"
                                   << "Gedit"
                                   << "Text Editor";
        // This entry, org.kde.dolphin.desktop, has no StartupWMClass, which leaves only the last
        // part of its file name to match.
        QTest::newRow("reverse-DNS last part") << "dolphin"
                                               << "dolphin"
                                               << "Dolphin";
        QTest::newRow("entry in a subfolder") << "kate"
                                              << "Kate"
                                              << "Kate Editor";
        QTest::newRow("no entry: the class") << "someapp"
                                             << "SomeApp"
                                             << "SomeApp";
        // With an empty class the instance is returned just as it was given.
        QTest::newRow("no class: the instance") << "someapp"
                                                << ""
                                                << "someapp";
    }
    void matching() {
        QFETCH(QString, instance);
        QFETCH(QString, wmClass);
        QFETCH(QString, name);
        QTemporaryDir user, system;
        writeEntry(system.path(), "libreoffice-writer.desktop",
                   "[Desktop Entry]\nType=Application\nName=LibreOffice Writer\nStartupWMClass=libreoffice-writer\n");
        writeEntry(system.path(), "gedit.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\n");
        writeEntry(system.path(), "org.kde.dolphin.desktop", "[Desktop Entry]\nType=Application\nName=Dolphin\n");
        writeEntry(system.path(), "kde/kate.desktop",
                   "[Desktop Entry]\nType=Application\nName=Kate Editor\nStartupWMClass=kate\n");
        // The user folder stays empty here, so each match comes from the system folder. Passing no
        // process id below keeps process names out of the result.
        DesktopAppNames names({user.path(), system.path()}, "C");
        QCOMPARE(names.nameFor(instance, wmClass, std::nullopt), name);
    }

    // Both folders hold gedit.desktop, and the folder listed first wins.
    void userEntriesHideSystemOnesAndNewOnesAreNoticed() {
        QTemporaryDir user, system;
        writeEntry(system.path(), "gedit.desktop", "[Desktop Entry]\nType=Application\nName=Text Editor\n");
        writeEntry(user.path(), "gedit.desktop", "[Desktop Entry]\nType=Application\nName=My Editor\n");
        DesktopAppNames names({user.path(), system.path()}, "C");
        QCOMPARE(names.nameFor("gedit", "Gedit", std::nullopt), QStringLiteral("My Editor"));
        // Unlike nameFor, entryNameFor gives no value when no entry matches instead of falling
        // back to the class. Asking before the file exists also makes the later lookup prove that
        // the same object notices the new entry.
        QCOMPARE(names.entryNameFor("newapp", "NewApp"), std::optional<QString>());

        QTest::qWait(1100);  // folder times have a resolution of a second on some file systems
        writeEntry(system.path(), "newapp.desktop", "[Desktop Entry]\nType=Application\nName=New App\n");
        QCOMPARE(names.entryNameFor("newapp", "NewApp"), std::optional<QString>("New App"));
    }

    void processNameIsTheLastResort() {
        // With no entries to find and both window names empty, only the process id can supply a
        // name.
        DesktopAppNames names({QDir::tempPath() + "/none"}, "C");
        const QString own = *DesktopAppNames::processName(::getpid());
        QVERIFY(!own.isEmpty());
        QCOMPARE(names.nameFor({}, {}, ::getpid()), own);
        // This id lies far above the highest one Linux hands out, so no process can have it, and
        // the result is an empty string.
        QCOMPARE(names.nameFor({}, {}, 0x7ffffff0), QString());
        QCOMPARE(names.nameFor({}, {}, std::nullopt), QString());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestDesktopAppNames)
#include "tst_desktop_app_names.moc"
