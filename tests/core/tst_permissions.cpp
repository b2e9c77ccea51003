#include "testing/LogCapture.h"

#include "core/AppRelauncher.h"
#include "core/PermissionProbe.h"
#include "core/PermissionsManager.h"

#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Answers from a table; counts the checks so tests see what was asked.
class FakePermissionProbe : public PermissionProbe {
public:
    Outcome check(Permission permission) override {
        ++checks[permission];
        const bool isGranted = granted.value(permission, false);
        return {isGranted,
                isGranted ? QString() : QStringLiteral("fake: %1 missing").arg(permissionRawValue(permission))};
    }
    QMap<Permission, bool> granted;
    QMap<Permission, int> checks;
};

// Reads the screen grant when asked; on any thread but the test's, the
// answer then waits until the test opens the gate.
class GatedProbe : public PermissionProbe {
public:
    Outcome check(Permission permission) override {
        const bool answer = permission != Permission::screenRecording || screen.load();
        if (permission == Permission::screenRecording && QThread::currentThread() != testThread) gate.acquire();
        return {answer, answer ? QString() : QStringLiteral("gated")};
    }
    QThread *testThread = QThread::currentThread();
    std::atomic<bool> screen{false};
    QSemaphore gate;
};

class TestPermissions : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> log;
    std::shared_ptr<FakePermissionProbe> probe;
    std::unique_ptr<PermissionsManager> manager;

private Q_SLOTS:
    void init() {
        log = std::make_unique<LogCapture>();
        probe = std::make_shared<FakePermissionProbe>();
        manager = std::make_unique<PermissionsManager>(probe);
    }
    void cleanup() {
        manager.reset();
        probe.reset();
        log.reset();
    }

    void rawValuesAndGuideAnchors_data() {
        QTest::addColumn<Permission>("permission");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("screen") << Permission::screenRecording << "screenRecording"
                                << "Privacy_ScreenCapture";
        QTest::newRow("accessibility") << Permission::accessibility << "accessibility"
                                       << "Privacy_Accessibility";
        QTest::newRow("microphone") << Permission::microphone << "microphone"
                                    << "Privacy_Microphone";
        QTest::newRow("camera") << Permission::camera << "camera"
                                << "Privacy_Camera";
        QTest::newRow("app management") << Permission::appManagement << "appManagement"
                                        << "Privacy_SystemPolicyAppBundles";
    }
    void rawValuesAndGuideAnchors() {
        QFETCH(Permission, permission);
        QFETCH(QString, raw);
        QFETCH(QString, anchor);
        QCOMPARE(permissionRawValue(permission), raw);
        QCOMPARE(permissionFromRawValue(raw), std::optional<Permission>(permission));
        QCOMPARE(permissionGuideAnchor(permission), anchor);
    }

    void unknownRawValuesGiveNothing() {
        for (const char *text : {"ScreenRecording", "screenRecording ", "", "screen"}) {
            QCOMPARE(permissionFromRawValue(text), std::nullopt);
        }
    }

    void beforeAnyRefreshOnboardingIsNeeded() {
        QVERIFY(manager->granted().isEmpty());
        QVERIFY(manager->needsOnboarding());
        QVERIFY(!manager->needsRelaunch());
    }

    void refreshPublishesAllFiveAndAppManagementIsAlwaysGranted() {
        probe->granted = {{Permission::screenRecording, true}, {Permission::microphone, true}};
        QSignalSpy changed(manager.get(), &PermissionsManager::grantedChanged);
        manager->refresh();
        const QMap<Permission, bool> expected = {{Permission::screenRecording, true},
                                                 {Permission::accessibility, false},
                                                 {Permission::microphone, true},
                                                 {Permission::camera, false},
                                                 {Permission::appManagement, true}};
        QCOMPARE(manager->granted(), expected);
        QCOMPARE(probe->checks.value(Permission::appManagement), 0);  // nothing to ask
        QVERIFY(!manager->needsOnboarding());
        // Already granted on the first refresh: there was nothing to compare with.
        QVERIFY(!manager->needsRelaunch());
        QCOMPARE(manager->denialCause(Permission::camera), QString("fake: camera missing"));
        QVERIFY(manager->denialCause(Permission::microphone).isEmpty());

        // Observers hear of every refresh, also when nothing changed.
        manager->refresh();
        QCOMPARE(changed.count(), 2);
        // Missing grants are logged with their cause once, not on every refresh.
        QCOMPARE(log->text().count("permission missing — camera: fake: camera missing"), 1);
    }

    // The sound server is asked only once something records or shows the
    // microphone's grant; until then the microphone counts as granted, and
    // from then on every refresh asks, in the background or not.
    void soundServerIsAskedOnlyOnceWanted() {
        probe->granted = {{Permission::screenRecording, true}};
        manager->refresh();
        manager->refreshInBackground();
        QTRY_VERIFY(!manager->isRefreshingInBackground());
        QCOMPARE(probe->checks.value(Permission::microphone), 0);
        QCOMPARE(probe->checks.value(Permission::screenRecording), 2);
        QVERIFY(manager->isGranted(Permission::microphone));
        QVERIFY(!log->contains("permission missing — microphone"));

        QSignalSpy published(manager.get(), &PermissionsManager::grantedChanged);
        manager->wantSoundCheck();
        QTRY_COMPARE(published.count(), 1);
        QCOMPARE(probe->checks.value(Permission::microphone), 1);
        QVERIFY(!manager->isGranted(Permission::microphone));
        QCOMPARE(manager->denialCause(Permission::microphone), QString("fake: microphone missing"));
        manager->wantSoundCheck();  // wanted already: no second reading
        probe->granted[Permission::microphone] = true;
        manager->refresh();
        QCOMPARE(probe->checks.value(Permission::microphone), 2);
        QVERIFY(manager->isGranted(Permission::microphone));
        QCOMPARE(published.count(), 2);
    }

    void screenGrantedLaterNeedsRelaunchForGood() {
        QSignalSpy relaunch(manager.get(), &PermissionsManager::needsRelaunchChanged);
        manager->refresh();
        QVERIFY(manager->needsOnboarding());
        QVERIFY(!manager->needsRelaunch());

        probe->granted[Permission::screenRecording] = true;
        manager->refresh();
        QVERIFY(manager->needsRelaunch());
        QVERIFY(!manager->needsOnboarding());

        probe->granted[Permission::screenRecording] = false;
        manager->refresh();
        QVERIFY(manager->needsRelaunch());
        QVERIFY(manager->needsOnboarding());
        QCOMPARE(relaunch.count(), 1);
    }

    void request_data() {
        QTest::addColumn<Permission>("permission");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("opensGuide");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("screen, available") << Permission::screenRecording << true << false << true;
        QTest::newRow("screen, missing") << Permission::screenRecording << false << true << true;
        QTest::newRow("accessibility, available") << Permission::accessibility << true << false << true;
        QTest::newRow("accessibility, missing") << Permission::accessibility << false << true << true;
        QTest::newRow("microphone, available") << Permission::microphone << true << false << true;
        QTest::newRow("microphone, missing") << Permission::microphone << false << true << false;
        QTest::newRow("camera, available") << Permission::camera << true << false << true;
        QTest::newRow("camera, missing") << Permission::camera << false << true << false;
        QTest::newRow("app management") << Permission::appManagement << true << true << false;
    }
    void request() {
        QFETCH(Permission, permission);
        QFETCH(bool, available);
        QFETCH(bool, opensGuide);
        QFETCH(bool, refreshes);
        probe->granted[permission] = available;
        QSignalSpy guide(manager.get(), &PermissionsManager::settingsGuideRequested);
        QSignalSpy published(manager.get(), &PermissionsManager::grantedChanged);

        manager->request(permission);
        // Screen and input are read on the worker (a desktop portal may be
        // slow to answer); the guide follows that reading.
        QTRY_VERIFY(!manager->isRefreshingInBackground());

        QCOMPARE(guide.count(), opensGuide ? 1 : 0);
        if (opensGuide) {
            const auto opened = guide.first().first().value<Permission>();
            QCOMPARE(opened, permission);
            QCOMPARE(permissionGuideAnchor(opened), permissionGuideAnchor(permission));
        }
        QCOMPARE(published.count(), refreshes ? 1 : 0);
        QCOMPARE(manager->granted().isEmpty(), !refreshes);
        QVERIFY(log->contains("permission requested — " + permissionRawValue(permission)));
    }

    void deniedCameraOpensItsGuideSection() {
        QSignalSpy guide(manager.get(), &PermissionsManager::settingsGuideRequested);
        manager->request(Permission::camera);
        QCOMPARE(guide.count(), 1);
        QCOMPARE(permissionGuideAnchor(guide.first().first().value<Permission>()), QString("Privacy_Camera"));
        QVERIFY(log->contains("[app] permission requested — camera"));
    }

    // The checks run on a worker: the caller goes on at once, a second
    // request while one runs makes one more reading after it, and a reading
    // overtaken by one on this thread is dropped.
    void backgroundRefresh() {
        auto gated = std::make_shared<GatedProbe>();
        PermissionsManager background(gated);
        QSignalSpy published(&background, &PermissionsManager::grantedChanged);
        background.refreshInBackground();
        background.refreshInBackground();
        QVERIFY(background.isRefreshingInBackground());
        QCOMPARE(published.count(), 0);
        gated->screen = true;
        gated->gate.release(2);
        QTRY_COMPARE(published.count(), 2);
        QTRY_VERIFY(!background.isRefreshingInBackground());
        QVERIFY(background.isGranted(Permission::screenRecording));

        gated->screen = false;
        background.refreshInBackground();  // reads "missing", then waits
        gated->screen = true;
        background.refresh();
        QCOMPARE(published.count(), 3);
        gated->gate.release();
        QTRY_VERIFY(!background.isRefreshingInBackground());
        QCOMPARE(published.count(), 3);
        QVERIFY(background.isGranted(Permission::screenRecording));
    }

    void relaunchQuitsLaterEvenWhenTheNewInstanceFails() {
        int quits = 0;
        manager->setRelaunchHooks([] { return false; }, [&] { ++quits; });
        manager->relaunch();
        QCOMPARE(quits, 0);  // on a later turn of the main loop
        QTRY_COMPARE(quits, 1);
        QVERIFY(log->contains("relaunch failed — new instance did not start"));
    }

    void relauncherWaitsForTheOldProcess() {
        // A stand-in for the running instance, and a program that notes
        // whether that process was still there when it started.
        QTemporaryDir dir;
        QProcess old;
        old.start("sleep", {"0.5"});
        QVERIFY(old.waitForStarted());
        const QString marker = dir.filePath("started");
        const QString program = dir.filePath("prog.sh");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\nif kill -0 %1 2>/dev/null; then echo early; else echo after; fi > '%2'\n")
                .arg(old.processId())
                .arg(marker)
                .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The script itself records whether the old process was still
        // alive when it started: "after" proves the wait, on any machine.
        QVERIFY(AppRelauncher::startAfterExit(program, old.processId()));
        QVERIFY(old.waitForFinished());
        // The shell makes the file for its redirection before it writes the
        // word: wait for the word, not for the file.
        const auto written = [&marker] {
            QFile result(marker);
            return result.open(QIODevice::ReadOnly) ? result.readAll().trimmed() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!written().isEmpty(), 5000);
        QCOMPARE(written(), QByteArray("after"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
