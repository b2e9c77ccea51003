// The preferences window's shell: tabs, requests to show a tab, the
// permissions row and "Save Settings".
#include "PreferencesFixture.h"
#include "windows/preferences/AccountSettingsSection.h"
#include "windows/preferences/GeneralSettingsSection.h"
#include "windows/preferences/PermissionsSummary.h"
#include "windows/preferences/PermissionsSummaryRow.h"
#include "windows/preferences/RecordingSettingsSection.h"
#include "windows/preferences/SettingsView.h"
#include "windows/preferences/SidebarTabRow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Builds the settings view or the permissions row on a fixture's services and checks what a click,
// a posted request or a refresh changes in it, reading the selected tab and the type of the
// section on show. The pure parts, namely the fitted height, the tab names and the permissions
// wording, are called directly with plain values, so they need no window. Where an effect is
// compared right after the action, it has to arrive within the same call: the tests do not wait
// for it.
class TestPreferencesShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sidebarListsTheTabsInOrderWithOneSelected() {
        PreferencesFixture f;
        SettingsView view(f.services);
        QCOMPARE(view.size(), QSize(760, SettingsView::fittedHeight(view.screen()->availableGeometry().height())));
        QStringList titles;
        int selected = 0;
        for (SidebarTabRow *row : view.sidebarRows()) {
            titles << row->text();
            selected += row->isSelected() ? 1 : 0;
        }
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // argument separators.
        QCOMPARE(titles, (QStringList{"General", "Capture", "Recording", "Account"}));
        QCOMPARE(selected, 1);
        QVERIFY(view.sidebarRows()[0]->isSelected());
        QVERIFY(qobject_cast<GeneralSettingsSection *>(view.section()));

        QTest::mouseClick(view.sidebarRows()[2], Qt::LeftButton);
        QCOMPARE(view.selectedTab(), SettingsTab::recording);
        QVERIFY(qobject_cast<RecordingSettingsSection *>(view.section()));
        QVERIFY(view.sidebarRows()[2]->isSelected() && !view.sidebarRows()[0]->isSelected());
    }

    // The rows fit a margin of 48 pixels taken off the available height, held between 380 and 600:
    // 1040 gives 600, 648 - 48 is just 600, 576 - 48 is 528, and 200 - 48 = 152 is raised to 380,
    // taller than that screen.
    void theWindowFitsShortScreens_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("height");
        QTest::newRow("full-hd") << 1040 << 600;
        QTest::newRow("just enough") << 648 << 600;
        QTest::newRow("netbook") << 576 << 528;
        QTest::newRow("tiny") << 200 << 380;
    }

    void theWindowFitsShortScreens() {
        QFETCH(int, available);
        QFETCH(int, height);
        QCOMPARE(SettingsView::fittedHeight(available), height);
    }

    // A request may be the lower-case event name or the exact raw value. Neither other capitals
    // nor a trailing space is put right, and such a request leaves the tab alone.
    void requestsNameTabs_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("tab");
        QTest::newRow("event name") << "account" << int(SettingsTab::account);
        QTest::newRow("raw value") << "Recording" << int(SettingsTab::recording);
        QTest::newRow("empty keeps the tab") << "" << int(SettingsTab::capture);
        QTest::newRow("unknown keeps the tab") << "ACCOUNT" << int(SettingsTab::capture);
        QTest::newRow("near miss keeps the tab") << "Account " << int(SettingsTab::capture);
    }
    void requestsNameTabs() {
        QFETCH(QString, request);
        QFETCH(int, tab);
        PreferencesFixture f;
        // Starts on a tab that no accepted row asks for, so a kept tab cannot be mistaken for a
        // switch.
        SettingsView view(f.services, SettingsTab::capture);
        // The shell posts the request while the window is open.
        Q_EMIT f.events.openSettingsWindow(request);
        QCOMPARE(int(view.selectedTab()), tab);
    }

    void rawValuesAreExact() {
        QCOMPARE(settingsTabFromRawValue("Account"), std::optional(SettingsTab::account));
        QCOMPARE(settingsTabFromRawValue("account"), std::nullopt);
        QCOMPARE(settingsTabFromRequest("general"), std::optional(SettingsTab::general));
    }

    // Switching tabs drops the old section's view state.
    void aTabShownAgainStartsFresh() {
        PreferencesFixture f;
        SettingsView view(f.services, SettingsTab::account);
        auto *account = qobject_cast<AccountSettingsSection *>(view.section());
        QVERIFY(account);
        account->setShowManualEntry(true);
        account->setDraftKey("draft");
        view.selectTab(SettingsTab::general);
        view.selectTab(SettingsTab::account);
        // Switching put a new section in place, so the pointer from before the switch must not be
        // used again.
        account = qobject_cast<AccountSettingsSection *>(view.section());
        QVERIFY(!account->showManualEntry());
        QCOMPARE(account->draftKey(), QString());
    }

    void saveSettingsClosesItsWindow() {
        PreferencesFixture f;
        QWidget window;
        // The window owns the view and is declared after the fixture, so both are gone before the
        // services the view uses.
        auto *view = new SettingsView(f.services, SettingsTab::general, &window);
        window.show();
        f.settings().setDefaultFps(30);  // stored at once, not on the button
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(SettingsModel(f.vault.dir.path() + "/q.conf", nullptr, QString()).defaultFps(), 30);
    }

    void permissionsSummary_data() {
        QTest::addColumn<QList<int>>("missing");
        QTest::addColumn<QStringList>("causes");  // why each missing check failed
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("button");
        QTest::newRow("all granted") << QList<int>{} << QStringList{}
                                     << "Screen Recording, Accessibility, Microphone and Camera are all granted."
                                     << "Review";
        QTest::newRow("microphone") << QList<int>{int(Permission::microphone)}
                                    << QStringList{"recording refused (pulse:1 Access denied)"}
                                    << "Microphone not granted. Some features are limited until these are granted."
                                    << "Fix";
        // The names come out in a fixed order, not in that of the missing list, which has the
        // camera first here. With screen recording among them, the closing sentence warns of blank
        // captures instead of limited features.
        QTest::newRow("screen and camera")
            << QList<int>{int(Permission::camera), int(Permission::screenRecording)}
            << QStringList{"video device does not open (errno:13)", "no X display"}
            << "Screen Recording, Camera not granted. Captures will come back blank until this is granted."
            << "Fix";
        // Nothing can grant a device that is not there.
        QTest::newRow("no camera") << QList<int>{int(Permission::camera)} << QStringList{"no video device"}
                                   << "No camera found. Recordings work without it; connect one to use it."
                                   << "Fix";
        // The cause tells a refused device from an absent one: the microphone gets its own "No
        // microphone found" and stays out of the not-granted list, while accessibility still
        // brings the closing sentence.
        QTest::newRow("no microphone, accessibility refused")
            << QList<int>{int(Permission::accessibility), int(Permission::microphone)}
            << QStringList{"XTEST missing", "no audio input opens (pulse:5 No such entity)"}
            << "Accessibility not granted. No microphone found. Some features are limited until these are granted."
            << "Fix";
    }
    void permissionsSummary() {
        QFETCH(QList<int>, missing);
        QFETCH(QStringList, causes);
        QFETCH(QString, subtitle);
        QFETCH(QString, button);
        QMap<Permission, bool> granted;
        QMap<Permission, QString> why;
        for (Permission p : allPermissions()) granted[p] = !missing.contains(int(p));
        // The two lists run in step: for "screen and camera", index 0 gives the camera its
        // errno:13 text and index 1 gives the screen "no X display".
        for (qsizetype i = 0; i < missing.size(); ++i) why[Permission(missing[i])] = causes.value(i);
        QCOMPARE(PermissionsSummary::subtitle(granted, why), subtitle);
        QCOMPARE(PermissionsSummary::buttonTitle(granted), button);
    }

    // An entry that is absent from the map counts as not granted, so a state not yet checked does
    // not read as all granted.
    void anEmptyMapListsEveryGrant() {
        QCOMPARE(PermissionsSummary::subtitle({}),
                 QString("Screen Recording, Accessibility, Microphone, Camera, App Management not granted. Captures "
                         "will come back blank until this is granted."));
    }

    // A grant given outside the window shows after the next refresh, and
    // either button opens the onboarding window.
    void permissionsRowFollowsRefreshes() {
        PreferencesFixture f;
        for (Permission p : allPermissions()) f.probe->granted[p] = p != Permission::camera;
        f.permissions.refresh();
        PermissionsSummaryRow row(&f.permissions, f.events);
        QCOMPARE(row.button()->text(), QString("Fix"));
        QVERIFY(row.subtitle().startsWith("Camera not granted."));
        f.probe->granted[Permission::camera] = true;
        f.permissions.refresh();
        QCOMPARE(row.button()->text(), QString("Review"));
        QSignalSpy onboarding(&f.events, &AppEvents::openOnboardingWindow);
        QTest::mouseClick(row.button(), Qt::LeftButton);
        QCOMPARE(onboarding.count(), 1);
    }
};

#include "testing/TestMain.h"
// The class with Q_OBJECT lives in a .cpp file, so the .moc include below is needed: without it
// the meta-object code would not be built in.
QUIBRA_TEST_MAIN(TestPreferencesShell)
#include "tst_preferences_shell.moc"
