// The General, Capture and Recording tabs write their settings, and the
// rows that depend on others follow them.
#include "PreferencesFixture.h"
#include "windows/preferences/CaptureSettingsSection.h"
#include "windows/preferences/DNDStatusRow.h"
#include "windows/preferences/GeneralSettingsSection.h"
#include "windows/preferences/RecordingSettingsSection.h"
#include "windows/preferences/SettingsCard.h"
#include "windows/preferences/SettingsPicker.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Gives null both for a null row and for a row whose control is some other widget. A row title
// that no section knows therefore ends in one null check instead of a crash inside the cast.
SettingsPicker *pickerOf(SettingsRow *row) {
    return row ? qobject_cast<SettingsPicker *>(row->control()) : nullptr;
}
// The same for switches: null when the row is missing or holds no check box, which
// togglesStoreTheirValues turns into a failure that names the row.
QCheckBox *toggleOf(SettingsRow *row) {
    return row ? qobject_cast<QCheckBox *>(row->control()) : nullptr;
}

}  // namespace

// Each test builds its own PreferencesFixture and its own sections, so no stored setting passes
// from one test to the next. Rows are looked up by the title the user reads; rewording a title in
// a section means rewording it here too. Controls are then driven directly, and the result is read
// back from the settings store, from the row's state or from the file system.
class TestPreferencesTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each picker of the Capture and Recording tabs stores the entry's value.
    void pickersStoreTheirValues_data() {
        // QFETCH finds a column by its name and type, so both must match the fetches in
        // pickersStoreTheirValues. The streamed values must keep the order of the columns: tab,
        // row title, entry text, key, stored value.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("after capture") << "capture"
                                       << "When a Snip Is Taken"
                                       << "Open Editor"
                                       << "postCaptureAction" << QVariant("Open Editor");
        // The text of an entry and its stored value may differ in kind: "Never" is kept as the
        // number 0 under a key that counts seconds.
        QTest::newRow("auto-dismiss never") << "capture"
                                            << "Auto-Dismiss After"
                                            << "Never"
                                            << "quickAccessAutoDismissSeconds" << QVariant(0);
        QTest::newRow("corner") << "capture"
                                << "Popup Corner"
                                << "Top Left"
                                << "hudCorner" << QVariant("Top Left");
        QTest::newRow("scroll mode") << "capture"
                                     << "Scroll Mode"
                                     << "Manual Scroll"
                                     << "scrollCaptureMode" << QVariant("Manual Scroll");
        // Here too 0 stands for no limit, this time for a number of days.
        QTest::newRow("retention forever") << "capture"
                                           << "Keep captures for"
                                           << "Forever"
                                           << "historyRetentionDays" << QVariant(0);
        QTest::newRow("keep at most") << "capture"
                                      << "Keep at most"
                                      << "1000"
                                      << "historyMaxItems" << QVariant(1000);
        // The entry reads "4K" but the store keeps "4k"; the comparison is case-sensitive, so the
        // lower-case letter matters.
        QTest::newRow("resolution") << "recording"
                                    << "Default Resolution"
                                    << "4K"
                                    << "defaultResolution" << QVariant("4k");
        QTest::newRow("frame rate") << "recording"
                                    << "Default Frame Rate"
                                    << "30 FPS"
                                    << "defaultFps" << QVariant(30);
        QTest::newRow("click animation") << "recording"
                                         << "Click Animation"
                                         << "Sonar Pulse"
                                         << "clickAnimation" << QVariant("Sonar Pulse");
        QTest::newRow("countdown off") << "recording"
                                       << "Countdown"
                                       << "Off"
                                       << "recordingCountdown" << QVariant(0);
        QTest::newRow("after recording") << "recording"
                                         << "After Recording"
                                         << "Upload to Cloud"
                                         << "postRecordingAction" << QVariant("Upload to Cloud");
    }
    void pickersStoreTheirValues() {
        QFETCH(QString, tab);
        QFETCH(QString, row);
        QFETCH(QString, entry);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        // The fixture is declared before the sections because locals are destroyed in reverse
        // order: the sections hold on to its settings and must go first.
        PreferencesFixture f;
        CaptureSettingsSection capture(f.settings());
        RecordingSettingsSection recording(f.settings(), nullptr);
        // Both sections exist for each data row; the tab column only decides which of them is
        // asked for the title.
        SettingsRow *found = tab == "capture" ? capture.row(row) : recording.row(row);
        // Stops here with the row's title as the message, since the next line uses the pointer
        // unchecked.
        QVERIFY2(pickerOf(found), qPrintable(row));
        QVERIFY(pickerOf(found)->pick(entry));
        // Both sides are compared as text, so it makes no difference whether the store hands back
        // a number or its spelling: 30 and "30" both become "30".
        QCOMPARE(f.settings().store().value(key).toString(), stored.toString());
    }

    void togglesStoreTheirValues_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("auto-copy") << "Auto-Copy to Clipboard"
                                   << "autoCopyScreenshots";
        QTest::newRow("auto DND") << "Auto Do Not Disturb"
                                  << "autoDND";
        QTest::newRow("cursor") << "Show Cursor"
                                << "showCursorInRecording";
        QTest::newRow("recognition") << "Read Text in Captures"
                                     << "textRecognition";
        QTest::newRow("sound") << "Play Sound"
                               << "notificationSoundsEnabled";
        QTest::newRow("auto-save") << "Save Screenshots Automatically"
                                   << "autoSaveScreenshots";
    }
    void togglesStoreTheirValues() {
        QFETCH(QString, row);
        QFETCH(QString, key);
        PreferencesFixture f;
        CaptureSettingsSection capture(f.settings());
        RecordingSettingsSection recording(f.settings(), nullptr);
        GeneralSettingsSection general(f.services);
        // Asks the three sections in turn and takes the first that knows the title. A title used
        // in two tabs would be tested only in the earlier one, so the titles listed above have to
        // be unique across the tabs.
        SettingsRow *found = capture.row(row)     ? capture.row(row)
                             : recording.row(row) ? recording.row(row)
                                                  : general.row(row);
        QCheckBox *box = toggleOf(found);
        QVERIFY2(box, qPrintable(row));
        // The starting state is read, not assumed, because the switches need not share a default.
        const bool before = box->isChecked();
        box->click();
        // A missing value reads as false, so one click would prove little for a switch that starts
        // on. Of the two checks, one expects true whichever way the switch starts: on gives false
        // then true, off gives true then false.
        QCOMPARE(f.settings().store().value(key).toBool(), !before);
        box->click();
        QCOMPARE(f.settings().store().value(key).toBool(), before);
    }

    // Only "Show Quick Actions" uses the dismissal delay; its value stays.
    void autoDismissFollowsTheAction() {
        PreferencesFixture f;
        // Set before the section is built, so the picker starts out with 8. The last check on this
        // row expects the same 8 after the row was disabled and enabled again.
        f.settings().setQuickAccessAutoDismissSeconds(8);
        CaptureSettingsSection capture(f.settings());
        SettingsRow *after = capture.row("When a Snip Is Taken");
        SettingsRow *dismiss = capture.row("Auto-Dismiss After");
        // No action was chosen yet, so this also relies on the quick actions being the fixture's
        // starting value.
        QVERIFY(dismiss->isEnabled());
        QCOMPARE(after->subtitle(), QString("Show the capture with quick actions, as now"));
        // The result of pick() is not looked at; a pick that found no entry would leave the delay
        // row enabled and fail on the next line.
        pickerOf(after)->pick("Copy to Clipboard");
        QVERIFY(!dismiss->isEnabled());
        QCOMPARE(after->subtitle(), QString("Copy to the clipboard and get out of the way"));
        pickerOf(after)->pick("Show Quick Actions");
        QVERIFY(dismiss->isEnabled());
        QCOMPARE(pickerOf(dismiss)->value().toInt(), 8);
        pickerOf(capture.row("Scroll Mode"))->pick("Auto, Fallback to Manual");
        QCOMPARE(capture.row("Scroll Mode")->subtitle(),
                 QString("Auto-scroll, but switch to manual if the page won't move"));
    }

    // A stored value of no entry (an old 31-day retention) selects nothing.
    void aStoredValueOfNoEntrySelectsNothing() {
        PreferencesFixture f;
        // Both odd values are in place before the sections exist, so this covers what a picker
        // does with them while it is being built. The retention goes into the store by its key,
        // the countdown through its setter.
        f.settings().store().setValue("historyRetentionDays", 31);
        f.settings().setRecordingCountdown(7);
        CaptureSettingsSection capture(f.settings());
        RecordingSettingsSection recording(f.settings(), nullptr);
        // An index of -1 means no entry is selected, as opposed to 0, which would show the first
        // entry as if the user had chosen it.
        QCOMPARE(pickerOf(capture.row("Keep captures for"))->currentIndex(), -1);
        QCOMPARE(pickerOf(recording.row("Countdown"))->currentIndex(), -1);
        f.settings().setRecordingCountdown(5);  // changed elsewhere: the picker follows
        QCOMPARE(pickerOf(recording.row("Countdown"))->currentText(), QString("5 seconds"));
    }

    // The status row exists only while the switch is on. The section is asked for it again after
    // each click, because a pointer kept from before a click may belong to a row that has since
    // been taken away.
    void dndCardFollowsTheSetting() {
        PreferencesFixture f;
        DNDManager dnd(std::make_unique<FakeDndBackend>(DndAvailability{true, {}}, "kde"),
                       f.vault.dir.path() + "/dnd.json");
        // Switched off before the section is built, so the first check sees a section that started
        // without the row.
        f.settings().setAutoDND(false);
        RecordingSettingsSection recording(f.settings(), &dnd);
        QVERIFY(!recording.dndStatusRow());
        toggleOf(recording.row("Auto Do Not Disturb"))->click();
        DNDStatusRow *row = recording.dndStatusRow();
        QVERIFY(row);
        // The backend's answer arrives later, so the event loop has to run before headline and
        // detail mean anything. QTRY_VERIFY keeps it running until the configuration is there or
        // its timeout ends.
        QTRY_VERIFY(row->configuration().has_value());
        QCOMPARE(row->headline(), QString("Do Not Disturb is ready"));
        QVERIFY(row->detail().contains("KDE Plasma"));
        toggleOf(recording.row("Auto Do Not Disturb"))->click();
        QVERIFY(!recording.dndStatusRow());
    }

    // A first check shows "Checking…" until the backend answers; a cached
    // answer shows at once; "Recheck" asks the backend again.
    void dndRowChecksAndRechecks() {
        PreferencesFixture f;
        auto backend = std::make_unique<FakeDndBackend>(
            DndAvailability{false, "Neither GNOME, KDE Plasma nor Xfce is running."}, "none");
        // The raw pointer is taken before the move, as the manager owns the backend afterwards. It
        // stays usable as long as dnd lives, which is to the end of the test.
        FakeDndBackend *fake = backend.get();
        DNDManager dnd(std::move(backend), f.vault.dir.path() + "/dnd.json");
        // Read after the manager is built, so a check made by its constructor would not be
        // mistaken for one made by the row.
        const int before = fake->checks;
        DNDStatusRow row(&dnd);
        // No events have run since the row was built, so the waiting text is still there to be
        // seen.
        QCOMPARE(row.headline(), QString("Checking Do Not Disturb…"));
        QTRY_VERIFY(row.configuration().has_value());
        QCOMPARE(row.headline(), QString("Do Not Disturb isn't available"));
        QCOMPARE(row.detail(), QString("Neither GNOME, KDE Plasma nor Xfce is running."));
        const int afterFirst = fake->checks;
        QVERIFY(afterFirst > before);

        DNDStatusRow cached(&dnd);
        QVERIFY(cached.configuration().has_value());
        // The counter is atomic; load() gives a plain int, because QCOMPARE wants the same type on
        // both sides. An equal count shows that the second row took the manager's answer without
        // asking the backend.
        QCOMPARE(fake->checks.load(), afterFirst);

        QTest::mouseClick(cached.recheckButton(), Qt::LeftButton);
        // The click drops the old answer at once. This must be checked before the event loop runs,
        // or the new answer could already be in.
        QVERIFY(!cached.configuration().has_value());
        QTRY_VERIFY(cached.configuration().has_value());
        QVERIFY(fake->checks > afterFirst);
    }

    // Only a change of the switch touches the login entry; a refused
    // change sets the switch back.
    void launchAtStartupRegistersOnChangeOnly() {
        PreferencesFixture f;
        const QString entry = f.settings().autostartFilePath();
        GeneralSettingsSection general(f.services);
        // Building the section reads the setting into the switch, and that alone must not write
        // the login entry.
        QVERIFY(!QFile::exists(entry));
        QCheckBox *box = toggleOf(general.row("Launch at Startup"));
        box->click();
        QVERIFY(QFile::exists(entry));
        box->click();
        QVERIFY(!QFile::exists(entry));

        // An autostart folder that cannot be made: the switch goes back off.
        QFile blocker(f.vault.dir.path() + "/blocked");
        // Opening creates a plain file named "blocked". A folder below a plain file cannot be
        // made, not even by root, so this failure needs no permission bits.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // A separate model with its own settings file, so the refused change leaves the fixture's
        // settings alone. The third argument puts its login entries below the blocking file.
        SettingsModel refused(f.vault.dir.path() + "/r.conf", nullptr, blocker.fileName() + "/autostart");
        const PreferencesServices services = PreferencesServices(refused, f.events).withDefaults();
        GeneralSettingsSection refusing(services);
        QSignalSpy failed(&refused, &SettingsModel::launchAtStartupFailed);
        QCheckBox *refusedBox = toggleOf(refusing.row("Launch at Startup"));
        refusedBox->click();
        // Exactly one failure: setting the switch back must not count as another change and start
        // a second attempt.
        QCOMPARE(failed.count(), 1);
        QVERIFY(!refusedBox->isChecked());
    }

    // Switching automatic saving on adopts the images already in the folder.
    void autoSaveOnAdoptsImagesInTheFolder() {
        PreferencesFixture f;
        auto &vault = f.vault.open();
        VaultFixture::image(8, 8).save(f.vault.saveDir() + "/before.png");
        GeneralSettingsSection general(f.services);
        // The spy has to exist before the click. wait() sees only a signal that arrives after it
        // is called, so the test also relies on the sync finishing later and not inside the click.
        QSignalSpy synced(&vault, &CaptureHistoryManager::folderSyncFinished);
        toggleOf(general.row("Save Screenshots Automatically"))->click();
        QVERIFY(synced.wait(10000));
        // The record may show up a little after the signal, hence the retry. size_t(1) matches the
        // type of size().
        QTRY_COMPARE(vault.records().size(), size_t(1));
        QCOMPARE(QFileInfo(vault.records().front().filePath).fileName(), QString("before.png"));
    }

    // The line shows the reason only while recognition is on and a reason exists. With recognition
    // off, or with no reason, it is empty.
    void namingLineFollowsRecognition() {
        PreferencesFixture f;
        f.namingReason = "On-device titles aren't available on this system. Titles use text matching instead.";
        GeneralSettingsSection general(f.services);
        QCOMPARE(general.namingLine(), *f.namingReason);
        toggleOf(general.row("Read Text in Captures"))->click();
        QCOMPARE(general.namingLine(), QString());
        // The reason is taken away while the switch is off. An empty line after switching on again
        // shows that the reason is asked for anew and not remembered from when the section was
        // built.
        f.namingReason.reset();
        toggleOf(general.row("Read Text in Captures"))->click();
        QCOMPARE(general.namingLine(), QString());
    }
};

#include "testing/TestMain.h"
// The class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included after it, or
// the test would not link.
QUIBRA_TEST_MAIN(TestPreferencesTabs)
#include "tst_preferences_tabs.moc"
