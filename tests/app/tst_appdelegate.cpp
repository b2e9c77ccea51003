/*
 * Drives the app's delegate through launch, application events, requests from later launches and
 * menu commands, with fakes for the background services, the permissions and the tray. Shell wires
 * the delegate to a Journal, and the tests compare its list of calls, the log, the notices or the
 * open windows with what they expect. Much of the delivery is queued: a test runs processEvents
 * before it looks for such a result, and several first check that nothing has happened yet.
 * Windows are looked up without reference to a Shell, so cleanup deletes the remaining top-level
 * widgets after each test.
 */
#include "testing/LogCapture.h"
#include "ShellFakes.h"
#include "app/AppDelegate.h"
#include "app/CaptureCommands.h"
#include "app/SignInHandoff.h"
#include "cloud/VideoUploadCommands.h"
#include "core/PendingSignIn.h"
#include "core/AppEvents.h"
#include "app/FloatingCards.h"
#include "core/HotKeyRegistrar.h"
#include "testing/StubWindowContents.h"
#include "recording/session/RecorderState.h"
#include "core/SettingsModel.h"
#include "app/StartupServices.h"
#include "app/StatusItemHost.h"
#include "app/WindowCoordinator.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Records every start-up call in one list, so the order is visible.
class Journal : public StartupServices, public HotKeyRegistrar, public StatusItemHost {
public:
    QStringList calls;
    std::function<void(const QString &)> onCall;
    // The call is listed before onCall runs, so the hook can sample other state at the moment of
    // that step.
    void note(const QString &call) {
        calls << call;
        if (onCall) onCall(call);
    }
    void beginSourceTracking() override { note("track"); }
    // The key becomes part of the entry, so a test that compares the list also checks which key
    // was passed.
    void resumeSyncQueue(const QString &key) override { note("resume:" + key); }
    void startUpdates() override { note("updates"); }
    void openCaptureVault() override { note("vault"); }
    void sweepOrphanedUploadBodies() override { note("sweep"); }
    void registerGlobalHotkeys() override { note("hotkeys"); }
    void createStatusItem() override { note("statusItem"); }
    void updateStatusIcon() override { note("icon"); }
    void rebuildStatusMenu() override { note("menu"); }
    std::optional<QRect> anchorRect() const override { return std::nullopt; }
    // Only answers isTrayAvailable. Changing it tells nobody, so a test reports a later change
    // through onTrayAvailabilityChanged.
    bool trayAvailable = true;
    bool isTrayAvailable() const override { return trayAvailable; }
    int count(const QString &call) const { return calls.count(call); }
};

// Puts permission refreshes into the same list as the start-up calls. The journal pointer must be
// set before the first refresh, which Shell's constructor sees to. The base refresh emits
// grantedChanged first, so directly connected receivers run before the entry is added.
class JournalPermissions : public FakePermissions {
public:
    Journal *journal = nullptr;
    void refresh() override {
        FakePermissions::refresh();
        journal->note("permissions");
    }
};

// Members are declared in the order they depend on each other: a reference handed to a later
// member names one that is already built. Destruction runs the other way, so the delegate goes
// first, while everything it refers to still exists. Keep this order when adding a member.
struct Shell {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    Journal journal;
    JournalPermissions permissions;
    RecorderState recorder;
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    StubWindowContents contents;
    WindowCoordinator windows{recorder, permissions, contents};
    FloatingCards cards{settings, uploads, quickAccess, contents};
    AppEvents events;
    RecordingNotifier notifier;
    CaptureCommands commands{{settings, recorder, permissions, windows, notifier, events}};
    VideoUploadCommands videoUploads{settings, [this](const QString &tab) { windows.showSettingsWindow(tab); },
                                     notifier};
    PendingSignIn pendingSignIn;
    SignInHandoff signIn{settings, notifier, pendingSignIn};
    // The one journal is passed three times, once for each interface it implements, which is what
    // puts their calls into a single ordered list.
    AppDelegate delegate{{settings, recorder, uploads, quickAccess, permissions, journal, journal, journal, windows,
                          cards, events, commands, videoUploads, signIn}};
    Shell() {
        permissions.journal = &journal;
        // One fixed screen of 1440 by 900 and a pointer at (5, 5) make the cards independent of
        // the displays of the machine that runs the test.
        QList<ScreenArea> screens = {{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900)}};
        cards.screens = [screens] { return screens; };
        cards.pointer = [] { return QPoint(5, 5); };
    }
    // Launches, lets the queued first deliveries run and then empties the journal, so that what
    // follows counts only calls caused by the test itself. Tests that examine start-up call
    // applicationDidFinishLaunching directly instead.
    void launch() {
        delegate.applicationDidFinishLaunching();
        QCoreApplication::processEvents();
        journal.calls.clear();
    }
};

class TestAppDelegate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void startupOrder();
    void onboardingWhenScreenCaptureIsMissing();
    void withoutATrayTheVaultWindowIsWhereTheAppLives();
    void retentionRepair_data();
    void retentionRepair();
    void subscriptionsRunOnceThenOnChange();
    void cardsFollowServices();
    void notificationRouting();
    void requestsFromLaterLaunches();
    void signInLinkReachesTheHandOff();
    void menuCommandsRoute();
    void trimWindowFollowsTrimSession();
    void cardAnnotateOpensEditor();
};

// QTest runs this slot after each test function. A window left open by one test could otherwise be
// found by findWindow in the next and make its checks pass or fail wrongly.
void TestAppDelegate::cleanup() {
    for (QWidget *w : QApplication::topLevelWidgets()) delete w;
}

void TestAppDelegate::startupOrder() {
    LogCapture log;
    QApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    Shell shell;
    shell.settings.store().setValue("historyRetentionDays", 31);
    int retentionWhenTracking = 0;
    // Samples the retention at the first start-up call. Reading 180 there, not the stored 31,
    // proves that the repair came before the background services began.
    shell.journal.onCall = [&](const QString &call) {
        if (call == "track") retentionWhenTracking = shell.settings.historyRetentionDays();
    };
    shell.delegate.applicationDidFinishLaunching();
    // Compared before any events run, because the queued first deliveries would add further icon
    // and menu entries to the list.
    QCOMPARE(shell.journal.calls, (QStringList{"track", "resume:", "updates", "statusItem", "icon", "menu", "hotkeys",
                                               "vault", "sweep", "permissions"}));
    QCOMPARE(retentionWhenTracking, 180);
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    const QString text = log.text();
    const qsizetype launched = text.indexOf(QStringLiteral("──── Quibra 9.8.7 launched"));
    const qsizetype repaired =
        text.indexOf(QStringLiteral("retention default repaired — 31 (unselectable) → 180 days"));
    QVERIFY(launched >= 0);
    // A missing repair line gives -1, which can't exceed a launched of 0 or more, so this check
    // covers both presence and order.
    QVERIFY(repaired > launched);
    QVERIFY(!WindowCoordinator::findWindow("onboarding"));
}

void TestAppDelegate::onboardingWhenScreenCaptureIsMissing() {
    LogCapture log;
    Shell shell;
    // The fake derives needsOnboarding from this flag, so it has to be cleared before the launch
    // reads it.
    shell.permissions.granted = false;
    shell.delegate.applicationDidFinishLaunching();
    QVERIFY(WindowCoordinator::findWindow("onboarding"));
    QVERIFY(log.contains(QStringLiteral("onboarding — Screen Recording not granted, showing permissions window")));
}

// A desktop without a tray: the Capture Vault window opens at start, one
// notice says where the application is, a later launch brings the window
// back after it was closed; a tray that comes gives back the tray-only life,
// and one that goes shows the window again (without a second notice).
void TestAppDelegate::withoutATrayTheVaultWindowIsWhereTheAppLives() {
    LogCapture log;
    Shell shell;
    shell.journal.trayAvailable = false;
    QStringList notices;
    // Replaced before launch, since the notice is posted during it.
    shell.delegate.notify = [&](const QString &title, const QString &) { notices << title; };
    shell.launch();
    ShellWindow *vault = WindowCoordinator::findWindow("history");
    QVERIFY(vault && vault->isVisible());
    QCOMPARE(notices, QStringList{"Quibra Is Running"});
    QVERIFY(log.contains(QStringLiteral("no tray host — Capture Vault window shown with the application menu")));

    // Closing must only hide this window: the same pointer is used again for the rest of the test.
    vault->close();
    QVERIFY(!vault->isVisible());
    QVERIFY(shell.delegate.applicationShouldHandleReopen());
    QVERIFY(vault->isVisible());

    shell.journal.onTrayAvailabilityChanged(true);
    vault->close();
    // With a tray present the same request returns false and leaves the window hidden, where
    // before it returned true and showed it.
    QVERIFY(!shell.delegate.applicationShouldHandleReopen());
    QVERIFY(!vault->isVisible());

    shell.journal.onTrayAvailabilityChanged(false);
    QVERIFY(vault->isVisible());
    QCOMPARE(notices.size(), 1);
}

// Each row gives the value in the store before launch and the one expected after it. An invalid
// QVariant means that the key is absent, so the last row checks that launching doesn't write a
// default.
void TestAppDelegate::retentionRepair_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("after");
    QTest::newRow("31 repaired") << QVariant(31) << QVariant(180);
    QTest::newRow("30 kept") << QVariant(30) << QVariant(30);
    QTest::newRow("missing stays missing") << QVariant() << QVariant();
}

void TestAppDelegate::retentionRepair() {
    QFETCH(QVariant, stored);
    QFETCH(QVariant, after);
    Shell shell;
    if (stored.isValid()) shell.settings.store().setValue("historyRetentionDays", stored);
    shell.delegate.applicationDidFinishLaunching();
    const QVariant value = shell.settings.store().value("historyRetentionDays");
    // Validity is compared first, because toInt turns a missing value into 0 and would hide the
    // difference between an absent key and a stored number.
    QCOMPARE(value.isValid(), after.isValid());
    if (after.isValid()) QCOMPARE(value.toInt(), after.toInt());
}

void TestAppDelegate::subscriptionsRunOnceThenOnChange() {
    Shell shell;
    shell.delegate.applicationDidFinishLaunching();
    // Drops the calls made directly during start-up, which leaves only the queued deliveries to be
    // counted below.
    shell.journal.calls.clear();
    // The initial delivery comes later, on the main thread, not during start-up.
    QCoreApplication::processEvents();
    // recording, time, paused, video upload: icon; recording, paused, video
    // upload, grants: menu.
    QCOMPARE(shell.journal.count("icon"), 4);
    QCOMPARE(shell.journal.count("menu"), 4);

    shell.journal.calls.clear();
    shell.recorder.setRecording(true);
    // A change isn't acted on inside the setter; the icon and menu calls appear only once events
    // run.
    QVERIFY(shell.journal.calls.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(shell.journal.calls, (QStringList{"icon", "menu"}));

    shell.journal.calls.clear();
    // The time affects only the icon and the grants only the menu, so these two changes together
    // give one call of each kind.
    shell.recorder.setRecordingTime(3.5);
    Q_EMIT shell.permissions.grantedChanged();
    QCoreApplication::processEvents();
    QCOMPARE(shell.journal.calls, (QStringList{"icon", "menu"}));
}

void TestAppDelegate::cardsFollowServices() {
    Shell shell;
    // An item with a null image is still an item, and that is enough for the card to appear. Both
    // services are filled before launch, so the cards must pick up state that no later signal
    // announces.
    shell.quickAccess.set(QImage());
    shell.uploads.active = true;
    shell.delegate.applicationDidFinishLaunching();
    QVERIFY(!shell.cards.quickAccessWindow());
    QCoreApplication::processEvents();
    // The initial delivery synchronises both cards with the current state.
    QVERIFY(shell.cards.quickAccessWindow());
    QVERIFY(shell.cards.uploadWindow());

    // Hiding every entry from the card closes it without a list change.
    shell.uploads.active = false;
    // The fake's active flag is a plain field, so the signal has to be emitted by hand.
    Q_EMIT shell.uploads.hiddenChanged();
    QCoreApplication::processEvents();
    QVERIFY(!shell.cards.uploadWindow());

    shell.quickAccess.setCurrentItem(std::nullopt);
    QCoreApplication::processEvents();
    QVERIFY(!shell.cards.quickAccessWindow());
}

void TestAppDelegate::notificationRouting() {
    LogCapture log;
    Shell shell;
    shell.launch();
    struct Case {
        std::function<void()> post;
        QString window;
    };
    // Each window is checked to be absent before its event is delivered, so no two cases may open
    // the same one.
    const QList<Case> cases = {
        {[&] { Q_EMIT shell.events.openAboutWindow(); }, "about"},
        {[&] { Q_EMIT shell.events.openEditorWindow(); }, "editor"},
        {[&] { Q_EMIT shell.events.openRecorderWindow(); }, "recorder"},
        {[&] { Q_EMIT shell.events.openSettingsWindow(QStringLiteral("account")); }, "settings"},
        {[&] { Q_EMIT shell.events.openOnboardingWindow(); }, "onboarding"},
    };
    for (const Case &c : cases) {
        c.post();
        // Delivered on a later turn of the main thread.
        QVERIFY2(!WindowCoordinator::findWindow(c.window), qPrintable(c.window));
        QCoreApplication::processEvents();
        QVERIFY2(WindowCoordinator::findWindow(c.window), qPrintable(c.window));
    }
    // The tab named in the event must arrive at the window's content, where the stub exposes it as
    // the selectedTab property.
    QWidget *settingsContent = WindowCoordinator::findWindow("settings")->findChild<QWidget *>();
    QCOMPARE(settingsContent->property("selectedTab").toString(), QStringLiteral("account"));

    shell.journal.calls.clear();
    Q_EMIT shell.events.hotkeysDidChange();
    QCoreApplication::processEvents();
    // The keys are bound again before the menu is rebuilt, and the comparison fixes that order.
    QCOMPARE(shell.journal.calls, (QStringList{"hotkeys", "menu"}));

    Q_EMIT shell.events.triggerAreaSnip();
    QCoreApplication::processEvents();
    // Shell installs no snip action, so the log line is the evidence that the event reached the
    // command.
    QVERIFY(log.contains(QStringLiteral("area snip — not available in this session")));
}

void TestAppDelegate::requestsFromLaterLaunches() {
    LogCapture log;
    Shell shell;
    shell.launch();
    // Tray-only: reopen does nothing.
    shell.delegate.handleRequest({InstanceRequest::Kind::reopen, {}});
    QVERIFY(!WindowCoordinator::findWindow("history"));

    // This action works at once: the window is looked up without running events, unlike the
    // recorder below.
    shell.delegate.handleRequest({InstanceRequest::Kind::runAction, QStringLiteral("capture-vault")});
    QVERIFY(WindowCoordinator::findWindow("history"));
    WindowCoordinator::findWindow("history")->hide();
    // A taskbar window is open (hidden): reopen shows the Capture Vault again.
    shell.delegate.handleRequest({InstanceRequest::Kind::reopen, {}});
    QVERIFY(WindowCoordinator::findWindow("history")->isVisible());

    shell.delegate.handleRequest({InstanceRequest::Kind::runAction, QStringLiteral("start-recording")});
    QCoreApplication::processEvents();
    QVERIFY(WindowCoordinator::findWindow("recorder"));

    for (const char *name : {"full-snip", "area-snip", "scroll-snip"}) {
        shell.delegate.handleRequest({InstanceRequest::Kind::runAction, QString::fromLatin1(name)});
    }
    QVERIFY(log.contains(QStringLiteral("full-display snip — not available in this session")));
    QVERIFY(log.contains(QStringLiteral("area snip — not available in this session")));
    QVERIFY(log.contains(QStringLiteral("Scroll Snip — not available in this session")));

    // Stop while not recording does nothing but note that it came.
    const QString before = log.text();
    // The earlier log must be a prefix of the later one, so cutting it off leaves just what this
    // request wrote. Splitting without empty parts ignores the final newline, and exactly one line
    // has to remain.
    shell.delegate.handleRequest({InstanceRequest::Kind::runAction, QStringLiteral("stop-recording")});
    const QString after = log.text();
    QVERIFY(after.startsWith(before));
    const QStringList added = after.mid(before.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.front().endsWith(QStringLiteral("action requested — stop-recording")), qPrintable(added.front()));
}

void TestAppDelegate::signInLinkReachesTheHandOff() {
    LogCapture log;
    Shell shell;
    int asked = 0;
    // Answers no immediately in place of a dialog, so the count shows how often the hand-off got
    // as far as asking.
    shell.signIn.askToConnect = [&](std::function<void(bool)> answer) {
        ++asked;
        answer(false);
    };
    const QString token(64, QLatin1Char('e'));
    shell.delegate.handleRequest({InstanceRequest::Kind::openUrl, QStringLiteral("quibra://auth?token=") + token});
    QCOMPARE(asked, 1);
    // The same token under another host must not lead to a question, so the count stays at 1.
    shell.delegate.handleUrl(QStringLiteral("quibra://elsewhere?token=") + token);
    QCOMPARE(asked, 1);
    // Checked after both links, so neither the accepted route nor the ignored one may write the
    // token to the log.
    QVERIFY(!log.text().contains(token));
}

void TestAppDelegate::menuCommandsRoute() {
    LogCapture log;
    Shell shell;
    shell.launch();
    int checks = 0;
    int quits = 0;
    shell.delegate.onCheckForUpdates = [&] { ++checks; };
    shell.delegate.onQuit = [&] { ++quits; };
    using C = StatusMenuCommand;
    struct Case {
        StatusMenuCommand command;
        QString window;  // a window that opens, or
        QString line;    // a log line, or
        QString notice;  // a notice's title
    };
    const QList<Case> cases = {
        {C::newSnip, {}, "full-display snip — not available in this session", "Not Available"},
        {C::selectArea, {}, "area snip — not available in this session", {}},
        {C::scrollSnip, {}, "Scroll Snip — not available in this session", {}},
        {C::pasteSnip, {}, "Paste Snip — not available in this session", {}},
        {C::recordScreen, "recorder", {}, {}},
        {C::togglePause, {}, "pause or resume recording — not available in this session", {}},
        {C::stopRecording, {}, "stop recording — not available in this session", {}},
        {C::uploadVideo, {}, "video upload — not available in this session", "Not Available"},
        {C::captureVault, "history", {}, {}},
        {C::openOnboarding, "onboarding", {}, {}},
        {C::openAbout, "about", {}, {}},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so the first notice can only come from the command being run.
        shell.notifier.notices.clear();
        shell.delegate.runMenuCommand(c.command);
        QCoreApplication::processEvents();
        const QString name = QString::number(int(c.command));
        if (!c.window.isEmpty()) QVERIFY2(WindowCoordinator::findWindow(c.window), qPrintable(name));
        // The log isn't emptied between cases, so a line only proves its own command because no
        // two cases expect the same text. Keep it that way when adding one.
        if (!c.line.isEmpty()) QVERIFY2(log.contains(c.line), qPrintable(name));
        if (!c.notice.isEmpty()) {
            // The emptiness check comes first because first() on an empty list is not allowed.
            QVERIFY2(!shell.notifier.notices.isEmpty() && shell.notifier.notices.first().startsWith(c.notice),
                     qPrintable(name));
        }
    }
    // Preferences open on their first tab.
    delete WindowCoordinator::findWindow("settings");
    shell.delegate.runMenuCommand(C::openSettings);
    QWidget *settingsContent = WindowCoordinator::findWindow("settings")->findChild<QWidget *>();
    QCOMPARE(settingsContent->property("selectedTab").toString(), QStringLiteral("general"));
    shell.delegate.runMenuCommand(C::checkForUpdates);
    shell.delegate.runMenuCommand(C::quit);
    shell.delegate.runMenuCommand(C::uploadLine);  // does nothing
    // Each callback ran once for its own command, and uploadLine added to neither count.
    QCOMPARE(checks, 1);
    QCOMPARE(quits, 1);
}

void TestAppDelegate::trimWindowFollowsTrimSession() {
    Shell shell;
    shell.launch();
    int asked = 0;
    // Refusing to close makes the test strict: if the editor were asked, the window would have a
    // reason to stay and the count would rise.
    shell.recorder.trimShouldClose = [&] {
        ++asked;
        return false;
    };
    shell.recorder.setPendingRecording(PendingRecording{QStringLiteral("/tmp/take.mp4"), QString(), 30, 9});
    // Both changes are made before events run, so the take is already in place when the window
    // opens.
    shell.recorder.setTrimOpen(true);
    QCoreApplication::processEvents();
    QVERIFY(shell.windows.trimWindow());

    // The take is committed: the session ends and the window closes without
    // asking the trim editor.
    shell.recorder.setPendingRecording(std::nullopt);
    shell.recorder.setTrimOpen(false);
    QCoreApplication::processEvents();
    QVERIFY(!shell.windows.trimWindow());
    QCOMPARE(asked, 0);
}

void TestAppDelegate::cardAnnotateOpensEditor() {
    LogCapture log;
    Shell shell;
    shell.launch();
    QImage image(640, 480, QImage::Format_ARGB32);
    const QUuid record = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
    shell.quickAccess.set(image, true, record);
    QCoreApplication::processEvents();
    shell.delegate.annotateFromCard(image, true);
    // The record is logged as the first eight digits of its id in upper case, here 1B4E28BA, and
    // the size is that of the image above.
    QVERIFY(log.contains(QStringLiteral("openEditor 640×480pt, scrollSnip=true, record=1B4E28BA, edits=0")));
    QVERIFY(shell.recorder.isEditorOpen());
    // annotateFromCard is given only the image and the scroll flag, so the record must have come
    // from the card's current item.
    QCOMPARE(shell.recorder.currentRecordID, std::optional(record));
    QVERIFY(shell.recorder.currentImageIsScrollSnip);
    QVERIFY(WindowCoordinator::findWindow("editor"));

    // The quick-access service's hand-off goes the same way, a turn later.
    WindowCoordinator::findWindow("editor")->close();
    shell.quickAccess.set(image, false, record);
    // The card's item has a record but std::nullopt is passed here, and the log must then say
    // record=none.
    shell.quickAccess.onOpenEditor(image, false, std::nullopt);
    // The closed editor must no longer be found, and the new one must not open before events run.
    QVERIFY(!WindowCoordinator::findWindow("editor"));
    QCoreApplication::processEvents();
    QVERIFY(WindowCoordinator::findWindow("editor"));
    QVERIFY(log.contains(QStringLiteral("scrollSnip=false, record=none, edits=0")));
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
