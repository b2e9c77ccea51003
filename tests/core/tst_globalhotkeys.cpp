/*
 * Checks GlobalHotKeyManager against a fake backend that records grabs and releases and lets a
 * test simulate a key press. A test registers combinations, presses by registration id and then
 * compares the actions run, the ids kept by the manager and the log lines. Each test begins with a
 * new manager whose ids count up from 1, so literals such as press(2) mean the second registration
 * attempted. Actions run later from the event loop, so a test waits for the expected count, or
 * drains the queued calls before it claims that nothing ran.
 */
#include "FakeHotKeyBackend.h"
#include "testing/EventLoopMarker.h"
#include "testing/LogCapture.h"

#include "core/GlobalHotKeyManager.h"

#include <QTest>

using Code = HotKeyGrabResult::Code;

// The message part of every log line ("stamp [area] message").
static QStringList messages(const LogCapture &log) {
    // Cuts at the first "] ": in "12 [x] msg" it is found at index 5, and the message starts at 5
    // + 2 = 7. Lines without that mark are left out.
    QStringList out;
    for (const QString &line : log.text().split('\n', Qt::SkipEmptyParts)) {
        const qsizetype areaEnd = line.indexOf("] ");
        if (areaEnd >= 0) out << line.mid(areaEnd + 2);
    }
    return out;
}

class TestGlobalHotKeys : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> log;
    // Shared with the manager, so a test can still inspect the grabs after the manager has been
    // destroyed.
    std::shared_ptr<FakeHotKeyBackend> backend;
    std::unique_ptr<GlobalHotKeyManager> manager;

private Q_SLOTS:
    void init() {
        log = std::make_unique<LogCapture>();
        backend = std::make_shared<FakeHotKeyBackend>();
        manager = std::make_unique<GlobalHotKeyManager>(backend);
    }
    // Reverse order of init(): the manager goes while its backend and the log capture still exist,
    // because its destruction releases grabs.
    void cleanup() {
        manager.reset();
        backend.reset();
        log.reset();
    }

    void displayString_data() {
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QString>("text");
        // 4352 is 0x1100, that is 0x1000 (Ctrl) plus 0x100 (Super). Most tests below use this
        // mask.
        QTest::newRow("default shortcut") << qint64(8) << qint64(4352) << "Ctrl+Super+C";
        QTest::newRow("all four, fixed order") << qint64(8) << qint64(0x1F00) << "Ctrl+Alt+Shift+Super+C";
        QTest::newRow("no modifiers") << qint64(8) << qint64(0) << "C";
        QTest::newRow("unnamed key") << qint64(122) << qint64(4352) << "Ctrl+Super+Key 122";
        QTest::newRow("named keys") << qint64(49) << qint64(0x800 | 0x200) << "Alt+Shift+Space";
        QTest::newRow("other bits ignored") << qint64(53) << qint64(0x1000 | 0x400 | 0x1) << "Ctrl+Esc";
        // -1 has all bits set, yet no modifier may appear: a mask out of range counts as empty.
        QTest::newRow("negative mask") << qint64(0) << qint64(-1) << "A";
        // Cutting this mask to 32 bits would leave 0x100 and wrongly give "Super+A".
        QTest::newRow("mask above 32 bits") << qint64(0) << (qint64(1) << 32 | 0x100) << "A";
        QTest::newRow("negative key code") << qint64(-3) << qint64(0x100) << "Super+Key -3";
    }
    void displayString() {
        QFETCH(qint64, keyCode);
        QFETCH(qint64, modifiers);
        QFETCH(QString, text);
        QCOMPARE(GlobalHotKeyManager::displayString(keyCode, modifiers), text);
    }

    void keyNames_data() {
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<QString>("name");
        // The codes follow neither the alphabet nor the digits (22 is "6", 23 is "5"), so a name
        // can't be computed from its code. 10 and 52 are gaps between named codes and must fall
        // back to "Key N".
        const std::pair<int, const char *> samples[] = {
            {0, "A"},    {1, "S"},       {6, "Z"},       {11, "B"},        {12, "Q"},      {16, "Y"},
            {17, "T"},   {18, "1"},      {22, "6"},      {23, "5"},        {25, "9"},      {28, "8"},
            {29, "0"},   {46, "M"},      {49, "Space"},  {48, "Tab"},      {36, "Return"}, {51, "Delete"},
            {53, "Esc"}, {10, "Key 10"}, {52, "Key 52"}, {122, "Key 122"},
        };
        for (const auto &[code, name] : samples) QTest::addRow("%d", code) << qint64(code) << QString(name);
    }
    void keyNames() {
        QFETCH(qint64, keyCode);
        QFETCH(QString, name);
        QCOMPARE(GlobalHotKeyManager::keyCodeToString(keyCode), name);
    }

    void pressRunsTheActionLaterOnTheMainThread() {
        int runs = 0;
        QVERIFY(manager->registerHotKey(8, 4352, [&] { ++runs; }));
        QCOMPARE(backend->grabs.at(1).keyCode, 8u);
        QCOMPARE(backend->grabs.at(1).modifiers, 4352u);

        backend->press(1);
        QCOMPARE(runs, 0);  // never from inside the event handler
        QTRY_COMPARE(runs, 1);
        backend->press(99);  // not one of ours
        // Waits until calls queued by the unknown id would have run; without it the next check
        // would pass too early.
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(runs, 1);
    }

    void refusalLogsTheRealCauseAndUsesUpTheId_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("cause");
        QTest::newRow("held by another client")
            << int(Code::refused) << "status 10 (BadAccess: another X client holds the combination)";
        QTest::newRow("missing from the layout")
            << int(Code::keyNotInLayout) << "key code 8 is not on the current keyboard layout";
        QTest::newRow("no display") << int(Code::noDisplay) << "no X11 display connection (xcb:1)";
    }
    void refusalLogsTheRealCauseAndUsesUpTheId() {
        QFETCH(int, code);
        QFETCH(QString, cause);
        // Refusals are keyed by key code and modifiers, so the registration with key code 7 below
        // still succeeds. The number stays 0 in all rows: the expected log line is built from the
        // cause text alone.
        backend->refusals[{8, 4352}] = {Code(code), 0, cause};

        bool ran = false;
        QVERIFY(!manager->registerHotKey(8, 4352, [&] { ran = true; }));
        QVERIFY(manager->registerHotKey(7, 4352, [] {}));

        // The refused attempt used up id 1, the accepted one got 2, and 3 comes next.
        QCOMPARE(manager->actionIDs(), std::vector<quint32>{2});
        QCOMPARE(manager->registeredIDs(), std::vector<quint32>{2});
        QCOMPARE(manager->nextID(), 3u);
        QCOMPARE(messages(*log), QStringList{"global hotkey registration failed — " + cause});
        backend->press(1);
        QVERIFY(runQueuedCallsPostedSoFar());
        QVERIFY(!ran);
    }

    void keyCodeOutOfRangeIsRefused() {
        QVERIFY(!manager->registerHotKey(-1, 4352, [] {}));
        // Narrowed to 32 bits, 1 << 32 would become 0, the code of "A", and grab the wrong key.
        // The range has to be checked before the conversion.
        QVERIFY(!manager->registerHotKey(qint64(1) << 32, 4352, [] {}));
        QVERIFY(backend->grabs.empty());
        // Both refused attempts used up an id, although neither reached the backend's grabs.
        QCOMPARE(manager->nextID(), 3u);
        const QStringList lines = messages(*log);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("global hotkey registration failed — key code -1"));
    }

    void unregisterAllReleasesEveryGrabAndForgetsActions() {
        int runs = 0;
        QVERIFY(manager->registerHotKey(8, 4352, [&] { ++runs; }));
        QVERIFY(manager->registerHotKey(7, 4352, [&] { ++runs; }));
        manager->unregisterAll();

        QVERIFY(backend->grabs.empty());
        // Released in the order of registration, with one log line for each grab.
        QCOMPARE(backend->ungrabbed, (std::vector<quint32>{1, 2}));
        QVERIFY(manager->actionIDs().empty());
        QVERIFY(manager->registeredIDs().empty());
        QCOMPARE(messages(*log), (QStringList{"global hotkey unregistered", "global hotkey unregistered"}));

        // A press that arrives after the removal runs nothing; ids go on.
        backend->press(1);
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(runs, 0);
        QVERIFY(manager->registerHotKey(8, 4352, [] {}));
        QCOMPARE(manager->registeredIDs(), std::vector<quint32>{3});
    }

    // A combination held for a while (the countdown's Esc): released alone,
    // the other shortcuts stay.
    void oneRegistrationIsReleasedAlone() {
        int shortcut = 0, escape = 0;
        QVERIFY(manager->registerHotKey(8, 4352, [&] { ++shortcut; }));
        const std::optional<quint32> id = manager->registerHotKeyID(53, 0, [&] { ++escape; });
        QCOMPARE(id, std::optional<quint32>(2));
        backend->press(2);
        QTRY_COMPARE(escape, 1);
        manager->unregisterHotKey(*id);
        QCOMPARE(backend->ungrabbed, std::vector<quint32>{2});
        QCOMPARE(manager->registeredIDs(), std::vector<quint32>{1});
        QCOMPARE(manager->actionIDs(), std::vector<quint32>{1});
        // Both presses are queued before the loop runs. The live shortcut reaching 1 proves that
        // presses still get through, so the unchanged escape count means something.
        backend->press(2);
        backend->press(1);
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(escape, 1);
        QCOMPARE(shortcut, 1);
        // Unknown or already released ids change nothing.
        manager->unregisterHotKey(*id);
        manager->unregisterHotKey(99);
        QCOMPARE(backend->ungrabbed, std::vector<quint32>{2});
        // A refused combination gives no id.
        backend->refusals[{53, 0}] = HotKeyGrabResult{Code::refused, 10, QStringLiteral("held")};
        QCOMPARE(manager->registerHotKeyID(53, 0, [] {}), std::nullopt);
    }

    void unregisterAllWithNothingRegisteredIsSilent() {
        manager->unregisterAll();
        QVERIFY(messages(*log).isEmpty());
        QVERIFY(backend->ungrabbed.empty());
    }

    void actionMayReregisterEveryShortcut() {
        // What the application does when the shortcuts change.
        int runs = 0;
        // The running action removes its own registration and then still uses its captures. The
        // manager must therefore keep the callable alive until the call returns, not run the
        // stored one in place. Each run moves the shortcut to a new id: press 1 leads to id 2,
        // press 2 to id 3.
        std::function<void()> reregister = [&] {
            ++runs;
            manager->unregisterAll();
            manager->registerHotKey(8, 4352, reregister);
        };
        QVERIFY(manager->registerHotKey(8, 4352, reregister));
        backend->press(1);
        QTRY_COMPARE(runs, 1);
        QCOMPARE(manager->registeredIDs(), std::vector<quint32>{2});
        backend->press(2);
        QTRY_COMPARE(runs, 2);
    }

    void destructionReleasesGrabs() {
        QVERIFY(manager->registerHotKey(8, 4352, [] {}));
        manager.reset();
        QVERIFY(backend->grabs.empty());
        // The backend outlives the manager here, so a handler left behind would call into a
        // destroyed object.
        QVERIFY(!backend->handler);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestGlobalHotKeys)
#include "tst_globalhotkeys.moc"
