/*
 * Runs install and remove of GnomeCustomKeybindings with the gsettings tool and reads the result
 * back through the same tool, so that both the stored values and their printed form are checked.
 * initTestCase() redirects the store through environment variables that the child processes
 * inherit, and has to come before any write. The keyfile is shared by the tests that follow, so
 * each sets the list it needs first. The remaining tests check the string conversions alone, or
 * put a script in place of gsettings to watch for writes.
 */
#include "platform/ShortcutTriggerText.h"
#include "platform/desktop/CommandRunner.h"
#include "platform/desktop/GSettingsText.h"
#include "platform/desktop/GnomeCustomKeybindings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kEntrySchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
const QString kUserEntry = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
// Ctrl and Super together, as the expected texts in textForms() show.
constexpr quint32 kCtrlSuper = 0x1000 | 0x100;

// Returns what gsettings printed, without the final newline. A successful "set" prints nothing and
// gives an empty string, so the "<failed>" marker keeps a failure apart from it.
QString runGsettings(const QStringList &arguments) {
    const auto outcome = CommandRunner::run(QStringLiteral("gsettings"), arguments);
    return outcome.succeeded() ? QString::fromUtf8(outcome.output).trimmed() : QStringLiteral("<failed>");
}

// This schema has no fixed path, so the entry's path follows the schema name after a colon. Values
// come back as GVariant text, quotes included: 'Terminal' rather than Terminal.
QString keybindingValue(const QString &path, const QString &key) {
    return runGsettings({QStringLiteral("get"), kEntrySchema + QLatin1Char(':') + path, key});
}

// An unreadable list becomes a marker entry, so that it can't pass for an empty list in a
// comparison.
QStringList keybindingList() {
    return GSettingsText::parseStringArray(
               runGsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")}))
        .value_or(QStringList{QStringLiteral("<unreadable>")});
}

// Only the first shortcut's key varies; the second stays on key 7, so a test can see that changing
// one leaves the other alone.
QList<DesktopShortcuts::Shortcut> twoShortcuts(quint32 fullSnipKey = 8) {
    return {{QStringLiteral("full-snip"), QStringLiteral("Full Screen Snip"), fullSnipKey, kCtrlSuper},
            {QStringLiteral("area-snip"), QStringLiteral("Select Area Snip"), 7, kCtrlSuper}};
}

}  // namespace

// Our shortcuts as GNOME custom keybindings, written with the real gsettings
// and GNOME's real schema into a private keyfile: the user's own entry
// survives every change, ours follow the keys, go again on removal, and a
// list we cannot read is never written. And the text forms they rely on.
class TestGnomeKeybindings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Everything gsettings writes stays in this folder's keyfile.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        // Both variables must be set before the availability check below, which already asks about
        // the real schema.
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        QVERIFY2(GnomeCustomKeybindings(QStringLiteral("quibra")).available(),
                 "GNOME's media-keys schema is missing (gnome-settings-daemon-common)");
    }

    void stringArraysRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("readable");
        // An empty array has no element to show its type, so GVariant text puts @as in front of
        // it. Both spellings have to read as an empty list, not as a failure.
        QTest::newRow("empty, typed") << "@as []" << QStringList{} << true;
        QTest::newRow("empty") << "[]" << QStringList{} << true;
        QTest::newRow("two") << "['/a/', '/b/']" << QStringList{"/a/", "/b/"} << true;
        // Without the C++ escapes this is ['it\'s', "say \"hi\""]: either kind of quote may
        // enclose a string.
        QTest::newRow("escaped quote") << "['it\\'s', \"say \\\"hi\\\"\"]" << QStringList{"it's", "say \"hi\""} << true;
        QTest::newRow("GVariant escapes")
            << "['/new\\nline/', '\\t\\a\\b\\f\\r\\v', '\\u00e9\\U0001f600', '\\q']"
            << QStringList{"/new\nline/", "\t\a\b\f\r\v", QString::fromUtf8("\u00e9\U0001f600"), "q"} << true;
        QTest::newRow("short \\u") << "['\\u12']" << QStringList{} << false;
        QTest::newRow("\\u not hex") << "['\\u12g4']" << QStringList{} << false;
        // D800 is half of a surrogate pair and no character by itself.
        QTest::newRow("lone surrogate") << "['\\ud800']" << QStringList{} << false;
        // 110000 is one past the last Unicode code point, 10FFFF.
        QTest::newRow("beyond Unicode") << "['\\U00110000']" << QStringList{} << false;
        QTest::newRow("unclosed") << "['/a/'" << QStringList{} << false;
        QTest::newRow("trailing comma") << "['/a/',]" << QStringList{} << false;
        QTest::newRow("bare word") << "[abc]" << QStringList{} << false;
        QTest::newRow("not an array") << "'abc'" << QStringList{} << false;
    }
    void stringArraysRead() {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QFETCH(bool, readable);
        const auto read = GSettingsText::parseStringArray(text);
        QCOMPARE(read.has_value(), readable);
        if (!readable) return;
        QCOMPARE(*read, items);
        // Compares the lists after writing and reading again, not the texts, since one list can be
        // spelled in several ways.
        QCOMPARE(GSettingsText::parseStringArray(GSettingsText::stringArray(items)), read);
    }

    void textForms() {
        QCOMPARE(GSettingsText::quoted(QStringLiteral("a'b\\c")), QStringLiteral("'a\\'b\\\\c'"));
        QCOMPARE(DesktopShortcuts::actionCommand(QStringLiteral("/usr/bin/quibra"), "full-snip"),
                 QStringLiteral("/usr/bin/quibra --action full-snip"));
        // A path with a space or quote is wrapped for the shell. A single quote can't be escaped
        // inside single quotes, so it closes them, adds \' and opens them again: it's becomes
        // 'it'\''s'. The plain path above stays bare.
        QCOMPARE(DesktopShortcuts::actionCommand(QStringLiteral("/opt/my apps/it's"), "full-snip"),
                 QStringLiteral("'/opt/my apps/it'\\''s' --action full-snip"));

        using namespace ShortcutTriggerText;
        QCOMPARE(portalTrigger(8, kCtrlSuper), QStringLiteral("CTRL+LOGO+c"));
        // The modifiers come out in a fixed order, Ctrl, Alt, Shift, then Super, which the portal
        // form calls LOGO.
        QCOMPARE(portalTrigger(8, 0x1000 | 0x800 | 0x200 | 0x100), QStringLiteral("CTRL+ALT+SHIFT+LOGO+c"));
        QCOMPARE(gnomeAccelerator(8, 0x1000 | 0x800 | 0x200 | 0x100), QStringLiteral("<Control><Alt><Shift><Super>c"));
        QCOMPARE(gnomeAccelerator(49, 0x800), QStringLiteral("<Alt>space"));
        QCOMPARE(portalTrigger(53, 0), QStringLiteral("Escape"));
        // An unknown key gives no value at all, rather than a text with modifiers and no key.
        QVERIFY(!portalTrigger(9999, kCtrlSuper));
        QVERIFY(!gnomeAccelerator(9999, kCtrlSuper));
    }

    void oursFollowTheKeysAndTheUsersStay() {
        // The user's own shortcut, there before us.
        QCOMPARE(runGsettings({"set", kSchema, "custom-keybindings", GSettingsText::stringArray({kUserEntry})}),
                 QString());
        // gsettings parses the value as GVariant text, hence the inner single quotes.
        runGsettings({"set", kEntrySchema + ":" + kUserEntry, "name", "'Terminal'"});
        runGsettings({"set", kEntrySchema + ":" + kUserEntry, "command", "'gnome-terminal'"});
        runGsettings({"set", kEntrySchema + ":" + kUserEntry, "binding", "'<Control><Alt>t'"});

        GnomeCustomKeybindings gnome(QStringLiteral("/opt/Quibra App/quibra"));
        QVERIFY(!gnome.installed());
        QVERIFY(gnome.install(twoShortcuts()).ok);
        QVERIFY(gnome.installed());
        const QString full = GnomeCustomKeybindings::pathFor(QStringLiteral("full-snip"));
        const QString area = GnomeCustomKeybindings::pathFor(QStringLiteral("area-snip"));
        // Ours go after the user's entry, in the order in which they were given.
        QCOMPARE(keybindingList(), (QStringList{kUserEntry, full, area}));
        QCOMPARE(keybindingValue(full, "name"), QStringLiteral("'Quibra: Full Screen Snip'"));
        // Two layers of quoting: the space makes the shell form use single quotes, and because the
        // text then contains single quotes, gsettings prints it in double quotes.
        QCOMPARE(keybindingValue(full, "command"), QStringLiteral("\"'/opt/Quibra App/quibra' --action full-snip\""));
        QCOMPARE(keybindingValue(full, "binding"), QStringLiteral("'<Control><Super>c'"));
        QCOMPARE(keybindingValue(area, "binding"), QStringLiteral("'<Control><Super>x'"));

        // A changed key updates our entry in place; a key GNOME cannot
        // name takes the entry out.
        QVERIFY(gnome.install(twoShortcuts(1)).ok);
        QCOMPARE(keybindingList(), (QStringList{kUserEntry, full, area}));
        QCOMPARE(keybindingValue(full, "binding"), QStringLiteral("'<Control><Super>s'"));
        // Key 9999 has no accelerator. Leaving that shortcut out still counts as success, and the
        // other one stays.
        QVERIFY(gnome.install(twoShortcuts(9999)).ok);
        QCOMPARE(keybindingList(), (QStringList{kUserEntry, area}));
        // Dropping the path from the list is not enough: the values stored under it are cleared
        // too, or they would linger in the user's settings.
        QCOMPARE(keybindingValue(full, "binding"), QStringLiteral("''"));

        QVERIFY(gnome.remove().ok);
        QVERIFY(!gnome.installed());
        QCOMPARE(keybindingList(), QStringList{kUserEntry});
        QCOMPARE(keybindingValue(area, "command"), QStringLiteral("''"));
        QCOMPARE(keybindingValue(kUserEntry, "command"), QStringLiteral("'gnome-terminal'"));
        QCOMPARE(keybindingValue(kUserEntry, "binding"), QStringLiteral("'<Control><Alt>t'"));
    }

    // Entries of the user's whose paths hold characters gsettings prints
    // escaped come back exactly as gsettings printed them before.
    void usersEscapedEntriesSurviveUnchanged() {
        // Newline, tab, both quotes, backslash, accented letter, emoji and control characters: the
        // list is read and written back whole, so one badly handled escape would damage a user's
        // entry.
        const QStringList users{QStringLiteral("/custom/new\nline/"), QStringLiteral("/tab\there/"),
                                QStringLiteral("/it's \"quoted\" \\ back/"),
                                QString::fromUtf8("/caf\u00e9 \U0001f600/"), QStringLiteral("/bell\a\x01/")};
        QCOMPARE(runGsettings({"set", kSchema, "custom-keybindings", GSettingsText::stringArray(users)}), QString());
        // What gsettings itself prints is the reference for the comparisons below.
        const QString printed = runGsettings({"get", kSchema, "custom-keybindings"});
        QCOMPARE(GSettingsText::parseStringArray(printed), users);

        GnomeCustomKeybindings gnome(QStringLiteral("quibra"));
        QVERIFY(gnome.install(twoShortcuts()).ok);
        const QString after = runGsettings({"get", kSchema, "custom-keybindings"});
        // chopped(1) takes off the closing bracket: from ['/a/'] it leaves ['/a/', which must be
        // followed by a comma and our entries. The user's part is thus compared character by
        // character.
        QVERIFY2(after.startsWith(printed.chopped(1) + QStringLiteral(", ")), qPrintable(after));
        QVERIFY(gnome.remove().ok);
        QCOMPARE(runGsettings({"get", kSchema, "custom-keybindings"}), printed);
        // Empties the shared list again, so that these odd paths don't reach another test.
        QVERIFY(runGsettings({"reset", kSchema, "custom-keybindings"}).isEmpty());
    }

    void unreadableListIsNeverWritten() {
        // A gsettings that prints what we cannot read and logs every write.
        const QString tool = m_home.filePath(QStringLiteral("gsettings-garbled"));
        const QString log = m_home.filePath(QStringLiteral("writes.log"));
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // For "get" the script prints an array that is never closed and has a bare word in it. Any
        // other subcommand is appended to the log, so the log file exists only if something else
        // was run.
        script.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in get) echo \"['/a/', oops\";; *) echo \"$@\" >> '%1';; "
                                    "esac\n")
                         .arg(log)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The second argument names the program to run in place of gsettings.
        GnomeCustomKeybindings gnome(QStringLiteral("quibra"), tool);
        const DesktopShortcuts::Result installed = gnome.install(twoShortcuts());
        QVERIFY(!installed.ok);
        QVERIFY(!installed.message.isEmpty());
        // Removal also has to read the list first, so it must fail in the same way instead of
        // writing a guessed list.
        QVERIFY(!gnome.remove().ok);
        QVERIFY(!QFile::exists(log));
    }

private:
    // A member, so the keyfile's folder lasts through all the tests and is deleted with the test
    // object.
    QTemporaryDir m_home;
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestGnomeKeybindings)
#include "tst_gnome_keybindings.moc"
