#include "FakeSecretBackend.h"
#include "testing/LogCapture.h"
#include "core/DesktopEntry.h"
#include "core/SecretStore.h"
#include "core/SettingsModel.h"
#include "support/SettingsWriteBehind.h"
#include "testing/HeldSettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString confPath() const { return m_dir.filePath("Quibra.conf"); }
    std::unique_ptr<SettingsModel> make(SecretStore *secrets = nullptr) {
        return std::make_unique<SettingsModel>(confPath(), secrets, m_dir.filePath("autostart"));
    }
    void writeRaw(const QString &key, const QVariant &value) {
        QSettings s(confPath(), QSettings::IniFormat);
        s.setValue(key, value);
    }

private Q_SLOTS:
    void init() { QFile::remove(confPath()); }

    void freshInstallReadsDefaultsAndWritesNothing() {
        LogCapture log;
        auto model = make();
        QCOMPARE(model->defaultFps(), 60);
        QCOMPARE(model->defaultResolution(), QString("1080"));
        QCOMPARE(model->postCaptureAction(), PostCaptureAction::showOverlay);
        QCOMPARE(model->scrollCaptureMode(), ScrollCaptureMode::auto_);
        QCOMPARE(model->hudCorner(), ScreenCorner::bottomRight);
        QCOMPARE(model->historyRetentionDays(), 180);
        QCOMPARE(model->historyMaxItems(), 150);
        QCOMPARE(model->quickAccessAutoDismissSeconds(), 14);
        QCOMPARE(model->defaultAnnotationStrokeWidth(), 4.0);
        QCOMPARE(model->hotkeyFullSnipKeyCode(), 8);
        QCOMPARE(model->hotkeyStopRecordingKeyCode(), 14);
        QCOMPARE(model->hotkeyCaptureVaultModifiers(), 4352);
        QVERIFY(model->autoDND());
        QVERIFY(!model->autoSaveScreenshots());
        QCOMPARE(model->store().allKeys(), QStringList());
        QVERIFY(log.contains("license key absent"));
    }

    // A FIFO would block QSettings for good and /dev/zero would be read
    // forever: such a settings file is set aside unopened and the settings
    // start from their defaults.
    void settingsFileThatIsNotARegularFileIsSetAside_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("fifo") << true;
        QTest::newRow("symlink to /dev/zero") << false;
    }
    void settingsFileThatIsNotARegularFileIsSetAside() {
        QFETCH(bool, fifo);
        if (fifo) {
            QCOMPARE(::mkfifo(QFile::encodeName(confPath()).constData(), 0600), 0);
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), confPath()));
        }
        LogCapture log;
        auto model = make();
        QCOMPARE(model->historyMaxItems(), 150);
        model->setHistoryMaxItems(20);
        model->store().sync();
        QCOMPARE(model->store().status(), QSettings::NoError);
        QVERIFY(QFileInfo(confPath()).isFile() && !QFileInfo(confPath()).isSymLink());
        const QStringList aside =
            QDir(m_dir.path()).entryList({QStringLiteral("Quibra.conf.unreadable-*")}, QDir::System | QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(log.contains("settings file set aside as Quibra.conf.unreadable-"));
        QFile::remove(m_dir.filePath(aside.first()));
    }

    // QSettings decodes "@Variant(...)" with QDataStream, which trusts the
    // length inside: this one asks for about 56 GB. The file is set aside and
    // the other settings are kept.
    void serializedValuesAreDroppedAndTheRestKept() {
        {
            QFile file(confPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                "[General]\nhistoryMaxItems=20\ndefaultFps=@Variant(\\0\\0\\0\\t\\xd2\\xde\\xdc\\x89)\n"
                "hudCorner=Top Left\n");
        }
        LogCapture log;
        auto model = make();
        QCOMPARE(model->historyMaxItems(), 20);
        QCOMPARE(model->hudCorner(), ScreenCorner::topLeft);
        QCOMPARE(model->defaultFps(), 60);
        const QStringList aside =
            QDir(m_dir.path()).entryList({QStringLiteral("Quibra.conf.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(log.contains("it held serialized values"));
        QFile::remove(m_dir.filePath(aside.first()));
    }

    void enumsAreStoredAsTheirTexts() {
        auto model = make();
        QSignalSpy spy(model.get(), &SettingsModel::hudCornerChanged);
        model->setHudCorner(ScreenCorner::topLeft);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(QSettings(confPath(), QSettings::IniFormat).value("hudCorner").toString(), QString("Top Left"));
        model->setHudCorner(ScreenCorner::topLeft);
        QCOMPARE(spy.count(), 1);  // no change, no signal
        model->setPostRecordingAction(PostRecordingAction::trim);
        QCOMPARE(QSettings(confPath(), QSettings::IniFormat).value("postRecordingAction").toString(),
                 QString("Trim & Review"));
    }

    void wrongValuesReadAsDefaults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("enum in other case") << "hudCorner" << QVariant("top left");
        QTest::newRow("int as words") << "defaultFps" << QVariant("sixty");
        QTest::newRow("bool as number") << "autoDND" << QVariant("1");
        QTest::newRow("double not finite") << "defaultAnnotationStrokeWidth" << QVariant("nan");
        QTest::newRow("list for text") << "defaultResolution" << QVariant(QStringList{"a", "b"});
    }
    void wrongValuesReadAsDefaults() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        writeRaw(key, stored);
        auto model = make();
        QCOMPARE(model->property(key.toUtf8()), make()->property(key.toUtf8()));  // same as before
        QFile::remove(confPath());
        auto fresh = make();
        QCOMPARE(model->property(key.toUtf8()), fresh->property(key.toUtf8()));
        QVERIFY(!fresh->store().contains(key));  // reading did not write
    }

    void storedValuesReadBack() {
        auto model = make();
        model->setDefaultFps(30);
        model->setAutoDND(false);
        model->setDefaultAnnotationStrokeWidth(2.5);
        model->setRecordingPath("/somewhere");
        auto again = make();
        QCOMPARE(again->defaultFps(), 30);
        QVERIFY(!again->autoDND());
        QCOMPARE(again->defaultAnnotationStrokeWidth(), 2.5);
        QCOMPARE(again->recordingPath(), QString("/somewhere"));
    }

    // Setters store at once and write the file behind the main thread: a
    // run of them with the file's lock held neither waits for it (a write
    // on the main thread would wait until the lock goes, 20 s here) nor
    // writes once per setter, and the program going right after still
    // leaves every value on disk.
    void settersNeverWaitForTheFile() {
        {
            auto model = make();
            model->setDefaultFps(24);  // the file exists before its lock is held
            if (SettingsWriteBehind *first = SettingsWriteBehind::of(model->store())) first->flush();
            HeldSettingsFile held(confPath());
            QVERIFY(held.isHeld());
            QElapsedTimer clock;
            clock.start();
            for (int fps = 25; fps <= 30; ++fps) {
                model->setDefaultFps(fps);
                model->setAutoDND(fps % 2 == 0);
                model->setRecordingPath(QStringLiteral("/somewhere/%1").arg(fps));
                QCoreApplication::processEvents();
            }
            QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(model->defaultFps(), 30);
            held.release();
            SettingsWriteBehind *writer = SettingsWriteBehind::of(model->store());
            QVERIFY(writer);
            QTRY_VERIFY(writer->writes() >= 2);
            QTest::qWait(100);
            QVERIFY2(writer->writes() <= 3, qPrintable(QString::number(writer->writes())));
            model->setHistoryMaxItems(42);
        }  // the program quits right after the last setter
        QCOMPARE(HeldSettingsFile::onDisk(confPath(), "defaultFps").toInt(), 30);
        QCOMPARE(HeldSettingsFile::onDisk(confPath(), "autoDND").toString(), QStringLiteral("true"));
        QCOMPARE(HeldSettingsFile::onDisk(confPath(), "recordingPath").toString(), QStringLiteral("/somewhere/30"));
        QCOMPARE(HeldSettingsFile::onDisk(confPath(), "historyMaxItems").toInt(), 42);
    }

    void licenseKeyLivesInTheSecretStore() {
        LogCapture log;
        FakeSecretBackend backend;
        SecretStore secrets(backend, m_dir.filePath("legacy"));
        auto model = make(&secrets);
        QSignalSpy sync(model.get(), &SettingsModel::licenseKeyForSync);
        model->setLicenseKey(" \n ");
        QVERIFY(!model->isSignedIn());
        model->setLicenseKey("KEY-1");
        QVERIFY(model->isSignedIn());
        QCOMPARE(backend.items.value("licenseKey"), QByteArray("KEY-1"));
        const int writes = backend.writes;
        model->setLicenseKey("KEY-1");  // unchanged: nothing written, sync untouched
        QCOMPARE(backend.writes, writes);
        QCOMPARE(sync.count(), 2);
        model->setLicenseKey("");
        QVERIFY(!backend.items.contains("licenseKey"));
        QCOMPARE(sync.last().first().toString(), QString());
        QVERIFY(!model->store().contains("licenseKey"));  // never in the settings file
        QVERIFY(!log.contains("KEY-1"));
    }

    // The secret service is asked only when the key is needed: never while
    // the event loop turns with nobody asking; soon after
    // readLicenseKeySoon() (announced then); at once when a caller asks for
    // the key, which is still announced to those who wait for it.
    void storedKeyIsReadWhenFirstNeeded() {
        FakeSecretBackend backend;
        backend.items.insert("licenseKey", "KEY-3");
        int reads = 0;
        backend.onRead = [&] { ++reads; };
        SecretStore secrets(backend, m_dir.filePath("legacy"));
        auto model = make(&secrets);
        QSignalSpy changed(model.get(), &SettingsModel::licenseKeyChanged);
        QSignalSpy loaded(model.get(), &SettingsModel::licenseKeyLoaded);
        QString resumed = "not yet";
        model->whenLicenseKeyLoaded(this, [&](const QString &key) { resumed = key; });
        // Several turns of the event loop, each proven by a queued marker.
        for (int turn = 0; turn < 4; ++turn) {
            bool turned = false;
            QMetaObject::invokeMethod(
                this, [&turned] { turned = true; }, Qt::QueuedConnection);
            QTRY_VERIFY(turned);
        }
        QCOMPARE(reads, 0);
        QCOMPARE(resumed, QString("not yet"));

        model->readLicenseKeySoon();
        QCOMPARE(reads, 0);  // not in the caller's turn
        QVERIFY(loaded.wait());
        QCOMPARE(loaded.first().first().toString(), QString("KEY-3"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(resumed, QString("KEY-3"));
        QVERIFY(model->isSignedIn());
        QString later;
        model->whenLicenseKeyLoaded(this, [&](const QString &key) { later = key; });
        QCOMPARE(later, QString("KEY-3"));  // at once once loaded
        model->readLicenseKeySoon();
        QCOMPARE(reads, 1);
        QCOMPARE(backend.writes, 0);  // the key read is not written back

        // Asked for by a caller: read at once, and announced afterwards to
        // those who wait for it, once.
        auto early = make(&secrets);
        QString earlyResumed = "not yet";
        early->whenLicenseKeyLoaded(this, [&](const QString &key) { earlyResumed = key; });
        QSignalSpy earlyLoaded(early.get(), &SettingsModel::licenseKeyLoaded);
        QCOMPARE(early->licenseKey(), QString("KEY-3"));
        QCOMPARE(reads, 2);
        QCOMPARE(earlyResumed, QString("not yet"));
        QVERIFY(earlyLoaded.wait());
        QCOMPARE(earlyResumed, QString("KEY-3"));
        early->readLicenseKeySoon();
        QTRY_COMPARE(earlyLoaded.count(), 1);
        QCOMPARE(reads, 2);
    }

    // A view that must not wait on the secret service learns nothing until
    // the key is read, asks for the read without making it in its own turn,
    // and is told once it is through; with the key read it knows at once.
    void signedInWithoutWaiting() {
        FakeSecretBackend backend;
        backend.items.insert("licenseKey", "KEY-4");
        int reads = 0;
        backend.onRead = [&] { ++reads; };
        SecretStore secrets(backend, m_dir.filePath("legacy"));
        auto model = make(&secrets);
        QSignalSpy loaded(model.get(), &SettingsModel::licenseKeyLoaded);
        QCOMPARE(model->isSignedInWithoutWaiting(), std::nullopt);
        QCOMPARE(reads, 0);
        QVERIFY(loaded.wait());
        QCOMPARE(model->isSignedInWithoutWaiting(), std::optional<bool>(true));
        QCOMPARE(reads, 1);

        backend.items.clear();
        auto signedOut = make(&secrets);
        QCOMPARE(signedOut->isSignedInWithoutWaiting(), std::nullopt);
        QSignalSpy signedOutLoaded(signedOut.get(), &SettingsModel::licenseKeyLoaded);
        QVERIFY(signedOutLoaded.wait());
        QCOMPARE(signedOut->isSignedInWithoutWaiting(), std::optional<bool>(false));
        // Without a secret store the key is known from the start.
        QCOMPARE(make(nullptr)->isSignedInWithoutWaiting(), std::optional<bool>(false));
    }

    void failedKeySaveIsReported() {
        FakeSecretBackend backend;
        backend.failWrites = true;
        SecretStore secrets(backend, m_dir.filePath("legacy"));
        auto model = make(&secrets);
        QSignalSpy failed(model.get(), &SettingsModel::licenseKeySaveFailed);
        model->setLicenseKey("KEY-2");
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().first().toString().contains("keyring"));
        QCOMPARE(model->licenseKey(), QString("KEY-2"));  // kept for this session
        QVERIFY(!QFile(confPath()).exists() || !QSettings(confPath(), QSettings::IniFormat).contains("licenseKey"));
    }

    void legacyKeyMigratesTrimmed() {
        LogCapture log;
        writeRaw("licenseKey", "  OLD-KEY \n");
        FakeSecretBackend backend;
        SecretStore secrets(backend, m_dir.filePath("legacy"));
        auto model = make(&secrets);
        QCOMPARE(model->licenseKey(), QString("OLD-KEY"));
        QCOMPARE(backend.items.value("licenseKey"), QByteArray("OLD-KEY"));
        QVERIFY(!model->store().contains("licenseKey"));
        QVERIFY(log.contains("license key present (SecretStore)"));
    }

    void legacyKeyStaysWhenMigrationFails() {
        LogCapture log;
        writeRaw("licenseKey", "OLD-KEY");
        FakeSecretBackend backend;
        backend.failWrites = true;
        SecretStore secrets(backend, m_dir.filePath("legacy"));
        auto model = make(&secrets);
        QCOMPARE(model->licenseKey(), QString("OLD-KEY"));
        QVERIFY(model->store().contains("licenseKey"));
        QVERIFY(log.contains("license key migration failed"));
    }

    // The key never stays in the settings file once the keyring holds it:
    // a copy an older version left beside the keyring's goes at the first
    // read, and a write of the settings queued before the move (held here
    // behind the file's lock) lands before the file loses the key, not
    // after it, putting it back.
    void legacyKeyLeavesTheFileForGood() {
        QFETCH(bool, keyringHasIt);
        QFETCH(bool, writeQueued);
        LogCapture log;
        writeRaw("licenseKey", "OLD-KEY");
        FakeSecretBackend backend;
        if (keyringHasIt) backend.items.insert("licenseKey", "KEY-5");
        SecretStore secrets(backend, m_dir.filePath("legacy"));
        auto model = make(&secrets);
        {
            std::optional<HeldSettingsFile> held;
            if (writeQueued) {
                held.emplace(confPath(), std::chrono::milliseconds(1500));
                QVERIFY(held->isHeld());
                model->setDefaultFps(24);  // its copy of the file still holds the key
            }
            QCOMPARE(model->licenseKey(), keyringHasIt ? QString("KEY-5") : QString("OLD-KEY"));
        }
        if (SettingsWriteBehind *writer = SettingsWriteBehind::of(model->store())) writer->waitForWrites();
        QVERIFY(!HeldSettingsFile::onDisk(confPath(), "licenseKey").isValid());
        if (writeQueued) QCOMPARE(HeldSettingsFile::onDisk(confPath(), "defaultFps").toInt(), 24);
        QVERIFY(!model->store().contains("licenseKey"));
        QVERIFY(!log.contains("OLD-KEY"));
    }
    void legacyKeyLeavesTheFileForGood_data() {
        QTest::addColumn<bool>("keyringHasIt");
        QTest::addColumn<bool>("writeQueued");
        QTest::newRow("moved to the keyring") << false << false;
        QTest::newRow("moved, a write queued before") << false << true;
        QTest::newRow("the keyring holds one already") << true << false;
        QTest::newRow("the keyring holds one, a write queued before") << true << true;
    }

    void saveDirectoryMustBeAFolder() {
        auto model = make();
        const QString defaultDir = model->defaultSaveDirectory();
        QVERIFY(QFileInfo(defaultDir).isDir());
        QVERIFY(defaultDir.endsWith("/Quibra"));
        QDir(defaultDir).removeRecursively();
        model->setRecordingPath(m_dir.filePath("gone"));
        QCOMPARE(model->getSaveDirectory(), defaultDir);  // recreated
        QVERIFY(QFileInfo(defaultDir).isDir());
        QFile file(m_dir.filePath("plain-file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        model->setRecordingPath(file.fileName());
        QCOMPARE(model->getSaveDirectory(), defaultDir);
        QDir().mkpath(m_dir.filePath("mine"));
        model->setRecordingPath(m_dir.filePath("mine"));
        QCOMPARE(model->getSaveDirectory(), m_dir.filePath("mine"));
    }

    void launchAtStartupWritesAnAutostartEntry() {
        LogCapture log;
        auto model = make();
        model->setLaunchAtStartup(true);
        model->toggleLaunchAtStartup();
        QVERIFY(model->isRegisteredForLaunchAtStartup());
        QFile entry(model->autostartFilePath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\""));
        QVERIFY(log.contains("registered for launch at startup"));
        model->setLaunchAtStartup(false);
        model->toggleLaunchAtStartup();
        QVERIFY(!model->isRegisteredForLaunchAtStartup());
    }

    void autostartExecArgument_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("written");  // as it stands in the file; empty = refused
        QTest::newRow("plain") << "/usr/bin/quibra"
                               << "\"/usr/bin/quibra\"";
        QTest::newRow("space") << "/opt/my apps/quibra"
                               << "\"/opt/my apps/quibra\"";
        QTest::newRow("percent is no field code") << "/opt/100%/quibra"
                                                  << "\"/opt/100%%/quibra\"";
        QTest::newRow("backslash needs four") << "/opt/a\\b"
                                              << "\"/opt/a\\\\\\\\b\"";
        QTest::newRow("dollar and quote") << "/opt/$x\"y"
                                          << "\"/opt/\\\\$x\\\\\"y\"";
        QTest::newRow("line break refused") << "/opt/a\nExec=evil" << QString();
    }
    void autostartExecArgument() {
        QFETCH(QString, program);
        QFETCH(QString, written);
        QCOMPARE(DesktopEntry::execArgument(program).value_or(QString()), written);
    }

    void failedLaunchAtStartupRevertsTheSwitch() {
        LogCapture log;
        // A file where the autostart folder should be makes registration fail.
        QFile blocker(m_dir.filePath("autostart"));
        QDir(m_dir.filePath("autostart")).removeRecursively();
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto model = make();
        QSignalSpy failed(model.get(), &SettingsModel::launchAtStartupFailed);
        model->setLaunchAtStartup(true);
        model->toggleLaunchAtStartup();
        QCOMPARE(failed.count(), 1);
        QVERIFY(!model->launchAtStartup());
        QVERIFY(log.contains("launch-at-startup update failed — errno:"));
        QFile::remove(blocker.fileName());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
