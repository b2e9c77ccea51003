/*
 * Checks that a recording session turns Do Not Disturb on only when it was off, and puts it back
 * at the end or at the next start after a crash. Most tests hand a DNDManager an in-memory backend
 * and a marker path, then compare the backend's call counts, its state and whether the marker
 * exists. The manager works on another thread, so tests wait for pending work or spin events
 * before they look. Further tests drive the GNOME, Xfce and KDE backends against real tools or a
 * fake server on the bus.
 */
#include "core/DNDManager.h"
#include "platform/desktop/DndBackendChooser.h"
#include "platform/desktop/GnomeDndBackend.h"
#include "platform/desktop/KdeDndBackend.h"
#include "platform/desktop/ToolOutput.h"
#include "platform/desktop/XfceDndBackend.h"

#include "core/FakeNotificationServer.h"
#include "testing/LogCapture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

// A desktop switch in memory. turnOn() can be held at a gate to play a
// recording that stops while Do Not Disturb is being turned on.
class FakeDndBackend : public DndBackend {
public:
    QString backendName = QStringLiteral("gnome");
    bool persists = true;
    // These are atomic because the manager calls the backend on its worker while the test thread
    // reads and sets them.
    std::atomic<bool> available{true};
    std::atomic<bool> on{false};
    std::atomic<bool> turnOnFails{false};
    std::atomic<int> turnOns{0};
    std::atomic<int> turnOffs{0};
    std::atomic<int> availabilityChecks{0};

    // Takes no lock, so it has to be called before a session can reach turnOn() on the worker.
    void holdTurnOn() { m_held = true; }
    // Returns once turnOn() has been entered, even if it is still held at the gate. The flag is
    // never reset, so only the first turnOn() can be awaited this way.
    void waitUntilTurnOnStarted() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_started; });
    }
    void releaseTurnOn() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_cv.notify_all();
    }

    QString name() const override { return backendName; }
    bool persistsAfterExit() const override { return persists; }
    DndAvailability availability() override {
        ++availabilityChecks;
        return available ? DndAvailability{true, {}} : DndAvailability{false, QStringLiteral("No switch here.")};
    }
    DndState currentState() override { return {true, on.load(), {}}; }
    // Reports that it has started, then waits while the gate is held. The count rises only after
    // the gate, so turnOns stays 0 while the call is held, and a failing call is counted too.
    DndResult turnOn() override {
        {
            std::unique_lock lock(m_mutex);
            m_started = true;
            m_cv.notify_all();
            // Waiting releases the mutex, which lets releaseTurnOn() take it and open the gate. If
            // the gate was never held, the call passes straight through.
            m_cv.wait(lock, [&] { return !m_held; });
        }
        ++turnOns;
        if (turnOnFails) return {false, {QStringLiteral("fake"), 3}};
        on = true;
        return {true, {}};
    }
    DndResult turnOff() override {
        ++turnOffs;
        on = false;
        return {true, {}};
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_started = false;
};

// Backends that change real desktop settings run only inside the private
// test session (its own HOME, XDG folders and session bus).
static bool insideTestSession() {
    // Only the presence of the variable counts, not its value.
    return qEnvironmentVariableIsSet("QUIBRA_TEST_SESSION_INNER");
}

// Returns the tool's trimmed output. A tool that can't be started gives an empty string, so a
// comparison with an expected value then fails instead of hanging.
static QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class TestDnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString marker() const { return m_dir.filePath(QStringLiteral("dnd-session.json")); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The folder is shared by all
    // of them, and a marker left by one, as the "marker of another desktop" row does, would look
    // like a crashed session to the next manager.
    void init() { QFile::remove(marker()); }

    // Each row gives the starting state and the calls expected by the end. Turning off is expected
    // only where turning on succeeded: with Do Not Disturb already on, both counts stay 0.
    void sessionTurnsOnOnlyWhatWasOffAndRestoresIt_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("alreadyOn");
        QTest::addColumn<bool>("onFails");
        QTest::addColumn<int>("turnOns");
        QTest::addColumn<int>("turnOffs");
        QTest::addColumn<QString>("logged");
        QTest::newRow("normal") << true << false << false << 1 << 1 << QString();
        QTest::newRow("no backend") << false << false << false << 0 << 0
                                    << QStringLiteral("auto DND skipped — Do Not Disturb unavailable (gnome)");
        QTest::newRow("user's Do Not Disturb kept")
            << true << true << false << 0 << 0 << QStringLiteral("auto DND preserved an existing Focus");
        QTest::newRow("turning on fails")
            << true << false << true << 1 << 0 << QStringLiteral("auto DND could not turn on — fake:3");
    }
    void sessionTurnsOnOnlyWhatWasOffAndRestoresIt() {
        QFETCH(bool, available);
        QFETCH(bool, alreadyOn);
        QFETCH(bool, onFails);
        QFETCH(int, turnOns);
        QFETCH(int, turnOffs);
        QFETCH(QString, logged);
        LogCapture log;
        auto backend = std::make_unique<FakeDndBackend>();
        // The manager takes ownership of the backend, so this pointer is valid only while the
        // manager lives.
        auto *fake = backend.get();
        fake->available = available;
        fake->on = alreadyOn;
        fake->turnOnFails = onFails;
        DNDManager manager(std::move(backend), marker());

        manager.beginRecordingSession();
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOns.load(), turnOns);
        // The marker exists only while there is something to restore. The normal row has turnOns 1
        // and no failure, so it must be there; when turning on fails, turnOns is 1 as well but no
        // marker may remain.
        QCOMPARE(QFile::exists(marker()), turnOns == 1 && !onFails);
        manager.endRecordingSession();
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOffs.load(), turnOffs);
        // The state ends as it began: still on if the user had it on, off otherwise.
        QCOMPARE(fake->on.load(), alreadyOn);
        QVERIFY(!QFile::exists(marker()));
        if (!logged.isEmpty()) QVERIFY2(log.contains(logged), qPrintable(log.text()));
    }

    void recordingStoppedWhileTurningOnUndoesItAtOnce_data() {
        QTest::addColumn<bool>("onFails");
        QTest::newRow("turned on") << false;
        QTest::newRow("failed") << true;
    }
    void recordingStoppedWhileTurningOnUndoesItAtOnce() {
        QFETCH(bool, onFails);
        auto backend = std::make_unique<FakeDndBackend>();
        auto *fake = backend.get();
        fake->turnOnFails = onFails;
        // The gate is closed before the manager exists, so the worker is certain to stop inside
        // turnOn().
        fake->holdTurnOn();
        DNDManager manager(std::move(backend), marker());
        manager.beginRecordingSession();
        fake->waitUntilTurnOnStarted();
        // The session ends while turnOn() is still held, so the manager can't yet know whether
        // there will be anything to undo. It has to decide once the call returns.
        manager.endRecordingSession();
        fake->releaseTurnOn();
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOns.load(), 1);
        // A failed turnOn() changed nothing, so it must not be followed by a turnOff().
        QCOMPARE(fake->turnOffs.load(), onFails ? 0 : 1);
        QVERIFY(!fake->on);
        QVERIFY(!QFile::exists(marker()));
    }

    // The second session begins while the first one's turnOn() is still held. It must not turn on
    // again, yet its end must undo what the first call did, so one turnOn() is matched by one
    // turnOff().
    void newSessionDuringTurningOnInheritsTheDutyToTurnOff() {
        auto backend = std::make_unique<FakeDndBackend>();
        auto *fake = backend.get();
        fake->holdTurnOn();
        DNDManager manager(std::move(backend), marker());
        manager.beginRecordingSession();
        fake->waitUntilTurnOnStarted();
        manager.beginRecordingSession();
        fake->releaseTurnOn();
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOns.load(), 1);
        manager.endRecordingSession();
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOffs.load(), 1);
        QVERIFY(!fake->on);
    }

    // A session that replaces one that never ended must still turn off what
    // the first one turned on.
    void replacingAnUnfinishedSessionKeepsTheFlag() {
        auto backend = std::make_unique<FakeDndBackend>();
        auto *fake = backend.get();
        DNDManager manager(std::move(backend), marker());
        manager.beginRecordingSession();
        manager.waitForPendingWork();
        QVERIFY(fake->on);
        manager.beginRecordingSession();  // no end in between
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOns.load(), 1);
        manager.endRecordingSession();
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOffs.load(), 1);
        QVERIFY(!fake->on);
        manager.endRecordingSession();  // ending with no session does nothing
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOffs.load(), 1);
    }

    // The marker is acted on only by a backend of the same name. If the switch is already off, the
    // marker is dropped without a turnOff(); a marker from another desktop is left in place,
    // because this backend can't undo that desktop's change.
    void nextStartRestoresAfterACrash_data() {
        QTest::addColumn<QString>("markerBackend");
        QTest::addColumn<bool>("stillOn");
        QTest::addColumn<int>("turnOffs");
        QTest::addColumn<bool>("markerKept");
        QTest::newRow("left on") << QStringLiteral("gnome") << true << 1 << false;
        QTest::newRow("user already turned it off") << QStringLiteral("gnome") << false << 0 << false;
        QTest::newRow("marker of another desktop") << QStringLiteral("xfce") << true << 0 << true;
    }
    void nextStartRestoresAfterACrash() {
        QFETCH(QString, markerBackend);
        QFETCH(bool, stillOn);
        QFETCH(int, turnOffs);
        QFETCH(bool, markerKept);
        {
            // The recording that crashed: turned on, never ended.
            auto backend = std::make_unique<FakeDndBackend>();
            // Set before the manager is made, so that in the third row the marker comes from
            // "xfce" while the next manager runs on "gnome".
            backend->backendName = markerBackend;
            DNDManager crashed(std::move(backend), marker());
            crashed.beginRecordingSession();
            crashed.waitForPendingWork();
            // Leaving this scope destroys the manager without an end, and the marker stays on disk
            // for the next one to find.
            QVERIFY(QFile::exists(marker()));
        }
        auto backend = std::make_unique<FakeDndBackend>();
        auto *fake = backend.get();
        fake->on = stillOn;
        DNDManager manager(std::move(backend), marker());
        // No session is begun here: making the manager is enough to start the restore.
        manager.waitForPendingWork();
        QCOMPARE(fake->turnOffs.load(), turnOffs);
        QCOMPARE(QFile::exists(marker()), markerKept);
    }

    void configurationCheckIsCachedUntilForced() {
        auto backend = std::make_unique<FakeDndBackend>();
        auto *fake = backend.get();
        fake->available = false;
        DNDManager manager(std::move(backend), marker());
        std::optional<DNDConfiguration> answer;
        manager.checkConfiguration(false, [&](const DNDConfiguration &c) { answer = c; });
        // The first answer needs the worker, so it can't have come before checkConfiguration()
        // returned. The line below spins the event loop until it is delivered.
        QVERIFY(!answer);  // answered later, on this thread
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->configured);
        QCOMPARE(answer->reason, QStringLiteral("No switch here."));

        fake->available = true;
        answer.reset();
        manager.checkConfiguration(false, [&](const DNDConfiguration &c) { answer = c; });
        QVERIFY(answer.has_value());  // from the cache, at once
        // The backend is available by now, but an unforced check still gives the cached refusal,
        // and the count of 1 shows that the backend wasn't asked again.
        QVERIFY(!answer->configured);
        QCOMPARE(fake->availabilityChecks.load(), 1);

        answer.reset();
        manager.checkConfiguration(true, [&](const DNDConfiguration &c) { answer = c; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->configured);
        QCOMPARE(answer->backend, QStringLiteral("gnome"));
    }

    // The value is a list separated by colons, and one entry has to match as a whole, ignoring
    // case. "GNOME-Flashback:GNOME" matches through its second entry, while "GNOME-Classic" and
    // "XFCE4" merely begin with a known name and match nothing.
    void desktopIsChosenByWholeEntries_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("desktop");
        using D = DndBackendChooser::Desktop;
        QTest::newRow("GNOME") << "GNOME" << int(D::gnome);
        QTest::newRow("ubuntu:GNOME") << "ubuntu:GNOME" << int(D::gnome);
        QTest::newRow("flashback lists GNOME too") << "GNOME-Flashback:GNOME" << int(D::gnome);
        QTest::newRow("GNOME-Classic alone") << "GNOME-Classic" << int(D::unsupported);
        QTest::newRow("KDE") << "KDE" << int(D::kde);
        QTest::newRow("xfce lower case") << "xfce" << int(D::xfce);
        QTest::newRow("XFCE4 is not XFCE") << "XFCE4" << int(D::unsupported);
        QTest::newRow("Cinnamon") << "X-Cinnamon" << int(D::unsupported);
        QTest::newRow("unset") << "" << int(D::unsupported);
    }
    void desktopIsChosenByWholeEntries() {
        QFETCH(QString, value);
        QFETCH(int, desktop);
        QCOMPARE(int(DndBackendChooser::desktopFor(value)), desktop);
        auto backend = DndBackendChooser::make(value);
        // An unsupported desktop still gets a backend object, not null. It is named "none" and
        // explains in its reason why it is unavailable.
        if (desktop == int(DndBackendChooser::Desktop::unsupported)) {
            QCOMPARE(backend->name(), QStringLiteral("none"));
            QVERIFY(!backend->availability().available);
            QVERIFY(backend->availability().reason.startsWith(
                QStringLiteral("Automatic Do Not Disturb works with GNOME, KDE Plasma and Xfce.")));
        }
    }

    // A name must fill its line, so neither a longer name nor one that ends in the same words
    // counts. A trailing newline is accepted when a boolean is parsed, but quotes are not, and
    // then the result is empty rather than false.
    void toolOutputMatchesWholeLines() {
        QVERIFY(ToolOutput::hasLine("application-children\nshow-banners\n", QStringLiteral("show-banners")));
        QVERIFY(!ToolOutput::hasLine("show-banners-extra\nno-show-banners\n", QStringLiteral("show-banners")));
        QCOMPARE(ToolOutput::parseBool("false\n"), std::optional<bool>(false));
        QCOMPARE(ToolOutput::parseBool("'false'"), std::optional<bool>());
    }

    // A gsettings stand-in whose schema only has a longer key name.
    void gnomeNeedsTheExactKey() {
        QTemporaryDir dir;
        const QString tool = dir.filePath(QStringLiteral("gsettings"));
        QFile f(tool);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho show-banners-extra\n");
        // Closed before it is run: this flushes the script, and Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GnomeDndBackend backend(tool);
        QVERIFY(!backend.availability().available);
        GnomeDndBackend missing(dir.filePath(QStringLiteral("no-such-tool")));
        QCOMPARE(missing.availability().reason, QStringLiteral("The gsettings tool isn't installed."));
        // A missing tool must make turning on fail, so that no session believes it changed
        // something.
        QVERIFY(!missing.turnOn().ok);
    }

    // The real GNOME setting through gsettings and dconf on the private bus,
    // with a crash in the middle.
    void realGnomeSettingIsSwitchedAndRestoredAfterACrash() {
        if (!insideTestSession()) QSKIP("changes desktop settings: runs inside scripts/test-session only");
        if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()) QSKIP("gsettings not installed");
        const QStringList key{QStringLiteral("org.gnome.desktop.notifications"), QStringLiteral("show-banners")};
        // Starts from a known value. The key is the reverse of Do Not Disturb: "true" shows
        // banners, so a session must turn it to "false" and its end must bring back "true".
        run(QStringLiteral("gsettings"),
            QStringList{QStringLiteral("set")} + key + QStringList{QStringLiteral("true")});
        {
            DNDManager manager(std::make_unique<GnomeDndBackend>(), marker());
            std::optional<DNDConfiguration> answer;
            manager.checkConfiguration(true, [&](const DNDConfiguration &c) { answer = c; });
            QTRY_VERIFY(answer.has_value());
            QVERIFY2(answer->configured, qPrintable(answer->reason));
            manager.beginRecordingSession();
            manager.waitForPendingWork();
            QCOMPARE(run(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + key),
                     QStringLiteral("false"));
            manager.endRecordingSession();
            manager.waitForPendingWork();
            QCOMPARE(run(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + key),
                     QStringLiteral("true"));
            manager.beginRecordingSession();  // crash: never ended
            manager.waitForPendingWork();
            QCOMPARE(run(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + key),
                     QStringLiteral("false"));
        }
        // The manager above is gone without ending its second session. This one finds the marker
        // and sets the key back to "true" without a session of its own.
        DNDManager restarted(std::make_unique<GnomeDndBackend>(), marker());
        restarted.waitForPendingWork();
        QCOMPARE(run(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + key), QStringLiteral("true"));
        QVERIFY(!QFile::exists(marker()));
    }

    // The real Xfce setting through xfconf-query and xfconfd on the private bus.
    void realXfceSettingIsSwitchedAndRestoredAfterACrash() {
        if (!insideTestSession()) QSKIP("changes desktop settings: runs inside scripts/test-session only");
        if (QStandardPaths::findExecutable(QStringLiteral("xfconf-query")).isEmpty()) QSKIP("xfconf not installed");
        // Unlike the GNOME key, this property has the same sense as Do Not Disturb: "true" means
        // on.
        const QStringList prop{QStringLiteral("-c"), QStringLiteral("xfce4-notifyd"), QStringLiteral("-p"),
                               QStringLiteral("/do-not-disturb")};
        {
            // Runs before any session has written the property, since only then can the unset case
            // be seen.
            XfceDndBackend backend;
            QVERIFY(backend.availability().available);
            const DndState never = backend.currentState();  // never written: off
            QVERIFY(never.ok);
            QVERIFY(!never.on);
        }
        {
            DNDManager manager(std::make_unique<XfceDndBackend>(), marker());
            manager.beginRecordingSession();
            manager.waitForPendingWork();
            QCOMPARE(run(QStringLiteral("xfconf-query"), prop), QStringLiteral("true"));
            manager.endRecordingSession();
            manager.waitForPendingWork();
            QCOMPARE(run(QStringLiteral("xfconf-query"), prop), QStringLiteral("false"));
            manager.beginRecordingSession();  // crash: never ended
            manager.waitForPendingWork();
            QCOMPARE(run(QStringLiteral("xfconf-query"), prop), QStringLiteral("true"));
        }
        // Plays the next start after the crash: the marker makes it write "false" again.
        DNDManager restarted(std::make_unique<XfceDndBackend>(), marker());
        restarted.waitForPendingWork();
        QCOMPARE(run(QStringLiteral("xfconf-query"), prop), QStringLiteral("false"));
        QVERIFY(!QFile::exists(marker()));
    }

    // The real KDE backend against an inhibiting server on the private bus.
    void realKdeInhibitionIsTakenAndReleased() {
        FakeNotificationServer server(QStringLiteral("fake-kde-server"));
        // A longer name that contains the wanted one, so a search for part of the text would
        // wrongly accept this server.
        server.capabilities = {QStringLiteral("body"), QStringLiteral("inhibitions-extra")};
        QVERIFY(server.start());
        DNDManager manager(std::make_unique<KdeDndBackend>(), marker());
        std::optional<DNDConfiguration> answer;
        manager.checkConfiguration(true, [&](const DNDConfiguration &c) { answer = c; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->configured);  // the capability must be named exactly

        server.capabilities = {QStringLiteral("body"), QStringLiteral("inhibitions")};
        answer.reset();
        // Forced, because an unforced check would repeat the cached answer from before the
        // capabilities changed.
        manager.checkConfiguration(true, [&](const DNDConfiguration &c) { answer = c; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY2(answer->configured, qPrintable(answer->reason));

        // The server answers on this thread's event loop; the manager's
        // worker waits for it, so spin events while it works.
        manager.beginRecordingSession();
        QTRY_COMPARE(server.inhibitions.size(), 1);
        manager.endRecordingSession();
        QTRY_COMPARE(server.inhibitions.size(), 0);
        QVERIFY(!QFile::exists(marker()));  // an inhibition dies with us: no marker

        // The Inhibited property now reads true although the server's own set is empty, so the
        // session finds notifications already held back.
        server.otherInhibition = true;  // someone else holds notifications back
        LogCapture log;
        manager.beginRecordingSession();
        QTRY_VERIFY(log.contains("auto DND preserved an existing Focus"));
        // The session took no inhibition of its own, so its end has none to release.
        QCOMPARE(server.inhibitions.size(), 0);
        manager.endRecordingSession();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestDnd)
#include "tst_dnd.moc"
