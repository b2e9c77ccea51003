// The capture step's grant rows over a fake probe: their states, the guide
// each one opens (by its toggle, by "Open Settings", by a request that
// needs the user's hand, or by another window asking for it), the guide
// picture and the cause the check found, and the restart notice.
#include "OnboardingFixture.h"
#include "windows/onboarding/CapturePage.h"
#include "windows/onboarding/OnboardingStyle.h"
#include "windows/onboarding/PermissionGuideImage.h"
#include "windows/onboarding/PermissionRow.h"
#include "windows/onboarding/PermissionTexts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

QColor alpha(QColor color, qreal a) {
    color.setAlphaF(float(a));
    return color;
}

}  // namespace

class TestOnboardingPermissions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create("Fusion")); }

    void captureStepListsItsRows() {
        OnboardingFixture f;
        QList<Permission> shown;
        for (PermissionRow *row : f.view->capturePage()->rows()) shown << row->permission();
        QCOMPARE(shown,
                 (QList<Permission>{Permission::screenRecording, Permission::accessibility, Permission::microphone}));
    }

    void rowStates_data() {
        QTest::addColumn<int>("permission");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("grantButton");
        QTest::addColumn<bool>("openSettings");
        QTest::addColumn<bool>("grantedMark");
        QTest::addColumn<bool>("uncheckable");
        QTest::addColumn<bool>("greenTile");
        QTest::addColumn<bool>("greenOutline");
        const int screen = int(Permission::screenRecording);
        QTest::newRow("screen missing") << screen << false << true << true << true << false << false << false << false;
        QTest::newRow("screen granted") << screen << true << false << false << false << true << false << true << true;
        QTest::newRow("mic missing") << int(Permission::microphone) << false << false << true << true << false << false
                                     << false << false;
        QTest::newRow("camera granted") << int(Permission::camera) << true << false << false << false << true << false
                                        << true << true;
        // Never claims the grant, whatever the map says; its outline follows it.
        QTest::newRow("app management granted")
            << int(Permission::appManagement) << true << false << false << true << false << true << false << true;
        QTest::newRow("app management missing")
            << int(Permission::appManagement) << false << false << false << true << false << true << false << false;
    }
    void rowStates() {
        QFETCH(int, permission);
        QFETCH(bool, granted);
        QFETCH(bool, required);
        QFETCH(bool, grantButton);
        QFETCH(bool, openSettings);
        QFETCH(bool, grantedMark);
        QFETCH(bool, uncheckable);
        QFETCH(bool, greenTile);
        QFETCH(bool, greenOutline);
        PermissionRow row{Permission(permission)};
        row.setState(granted, false, QStringLiteral("cause"));
        QCOMPARE(row.requiredBadge()->isVisibleTo(&row), required);
        QCOMPARE(row.grantButton()->isVisibleTo(&row), grantButton);
        QCOMPARE(row.openSettingsButton()->isVisibleTo(&row), openSettings);
        QCOMPARE(row.grantedMark()->isVisibleTo(&row), grantedMark);
        QCOMPARE(row.uncheckableLabel()->isVisibleTo(&row), uncheckable);
        QCOMPARE(row.tile()->symbolColor() == OnboardingStyle::green(), greenTile);
        QCOMPARE(row.outlineColor() == alpha(OnboardingStyle::green(), 0.25), greenOutline);
        QCOMPARE(row.guideToggle()->text(), QStringLiteral("Show Guide"));
    }

    void rowsFollowTheGrants() {
        OnboardingFixture f;
        f.grant({});
        PermissionRow *screen = f.view->capturePage()->row(Permission::screenRecording);
        QVERIFY(!screen->isGranted());
        QVERIFY(screen->requiredBadge()->isVisibleTo(screen));
        // A grant given elsewhere shows once the state is read again (the
        // shell reads it each time the application becomes active).
        f.probe->granted[Permission::screenRecording] = true;
        f.permissions.refresh();
        QVERIFY(screen->isGranted());
        QVERIFY(!screen->requiredBadge()->isVisibleTo(screen));
        QVERIFY(screen->grantedMark()->isVisibleTo(screen));
        QCOMPARE(screen->grantedLabel()->text(), QStringLiteral("Granted"));
        // Screen capture became possible while running: the restart notice.
        QVERIFY(f.view->capturePage()->restartNotice()->isVisibleTo(f.view->capturePage()));
        f.view->capturePage()->restartButton()->click();
        QCOMPARE(f.relaunchStarts, 1);
        QTRY_COMPARE(f.quits, 1);
    }

    void noRestartNoticeWhenGrantedFromTheStart() {
        OnboardingFixture f;
        f.grant({Permission::screenRecording});
        f.permissions.refresh();
        QVERIFY(!f.view->capturePage()->restartNotice()->isVisibleTo(f.view->capturePage()));
    }

    void guideToggles() {
        OnboardingFixture f;
        f.view->move(true);
        CapturePage *page = f.view->capturePage();
        PermissionRow *accessibility = page->row(Permission::accessibility);
        PermissionRow *mic = page->row(Permission::microphone);
        QTest::mouseClick(accessibility->guideToggle(), Qt::LeftButton);
        QVERIFY(accessibility->isGuideExpanded());
        QVERIFY(accessibility->guide()->isVisibleTo(accessibility));
        QCOMPARE(accessibility->guideToggle()->text(), QStringLiteral("Hide Guide"));
        QTest::mouseClick(mic->guideToggle(), Qt::LeftButton);
        QVERIFY(!accessibility->isGuideExpanded());
        QVERIFY(!accessibility->guide()->isVisibleTo(accessibility));
        QVERIFY(mic->isGuideExpanded());
        QCOMPARE(f.view->expandedGuide(), std::optional<Permission>(Permission::microphone));
        QTest::mouseClick(mic->guideToggle(), Qt::LeftButton);
        QVERIFY(!mic->isGuideExpanded());
        QCOMPARE(mic->guideToggle()->text(), QStringLiteral("Show Guide"));
        QVERIFY(!f.view->expandedGuide());
    }

    // "Open Settings" and a request that needs the user's hand open the
    // row's guide, with what the check found; there is no settings page.
    void settingsOpenTheGuide() {
        OnboardingFixture f;
        f.probe->causes[Permission::screenRecording] = QStringLiteral("Wayland session");
        f.probe->causes[Permission::microphone] = QStringLiteral("no sound server (pulse:6 Connection refused)");
        f.grant({});
        f.view->move(true);
        CapturePage *page = f.view->capturePage();
        PermissionRow *mic = page->row(Permission::microphone);
        QSignalSpy guides(&f.permissions, &PermissionsManager::settingsGuideRequested);
        QTest::mouseClick(mic->openSettingsButton(), Qt::LeftButton);
        QCOMPARE(guides.count(), 1);
        QVERIFY(mic->isGuideExpanded());
        QCOMPARE(mic->guide()->causeText(),
                 QStringLiteral("Quibra found: no sound server (pulse:6 Connection refused)"));
        // Pressed again it stays open.
        QTest::mouseClick(mic->openSettingsButton(), Qt::LeftButton);
        QVERIFY(mic->isGuideExpanded());

        // Grant reads the state on a thread of its own (a portal may be slow
        // to answer), then opens the guide.
        PermissionRow *screen = page->row(Permission::screenRecording);
        QTest::mouseClick(screen->grantButton(), Qt::LeftButton);
        QTRY_VERIFY(screen->isGuideExpanded());
        QVERIFY(!mic->isGuideExpanded());
        QCOMPARE(screen->guide()->causeText(), QStringLiteral("Quibra found: Wayland session"));

        // Granted meanwhile: Grant only reads the state again.
        f.probe->granted[Permission::screenRecording] = true;
        QTest::mouseClick(screen->grantButton(), Qt::LeftButton);
        QTRY_VERIFY(screen->isGranted());
        QVERIFY(screen->guide()->causeText().isEmpty());
        QCOMPARE(guides.count(), 3);
    }

    // Another window (the preferences' permissions summary, a capture
    // without the grant) asks for a grant's guide: the capture step opens
    // with it, from any step.
    void guideAskedForFromElsewhere() {
        OnboardingFixture f;
        for (int i = 0; i < 3; ++i) f.view->move(true);
        f.permissions.openSettings(Permission::accessibility);
        QCOMPARE(f.view->step(), OnboardingStep::capture);
        QVERIFY(!f.view->movedForward());
        QVERIFY(f.view->capturePage()->row(Permission::accessibility)->isGuideExpanded());
    }

    void guidePictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("picture");
        QTest::newRow("screen") << "permission-screen-recording" << true;
        QTest::newRow("screen on Wayland") << "permission-screen-recording-wayland" << true;
        QTest::newRow("accessibility") << "permission-accessibility" << true;
        QTest::newRow("microphone") << "permission-microphone" << true;
        QTest::newRow("camera") << "permission-camera" << true;
        QTest::newRow("app management (none shipped)") << "permission-app-management" << false;
        QTest::newRow("no such") << "../icons/quibra" << false;
    }
    void guidePictures() {
        QFETCH(QString, name);
        QFETCH(bool, picture);
        PermissionGuideImage guide(name, QStringLiteral("Caption"));
        QVERIFY(!guide.hasPicture());
        guide.load();
        QCOMPARE(guide.hasPicture(), picture);
        QCOMPARE(guide.caption(), QStringLiteral("Caption"));
    }

    // A Wayland session's screen guide shows the portal's dialog (not the
    // X11 session chooser) and names what to install; its scrolling guide
    // says what the desktop lacks rather than a setting it has not got.
    void waylandGuidesFitTheSession() {
        const PermissionPresentation x11 = permissionPresentation(Permission::screenRecording, false);
        const PermissionPresentation screen = permissionPresentation(Permission::screenRecording, true);
        QCOMPARE(screen.guidePicture, QStringLiteral("permission-screen-recording-wayland"));
        QVERIFY(x11.guidePicture != screen.guidePicture);
        QVERIFY(screen.guideCaption.contains(QStringLiteral("xdg-desktop-portal")));
        QVERIFY(!screen.guideCaption.contains(QStringLiteral("Xorg")));
        const PermissionPresentation scrolling = permissionPresentation(Permission::accessibility, true);
        QVERIFY(scrolling.guideCaption.contains(QStringLiteral("remote desktop")));
        QVERIFY(scrolling.guideCaption.contains(QStringLiteral("Manual")));
    }

    void guideIsIndentedUnderTheTitle() {
        OnboardingFixture f;
        PermissionRow row{Permission::appManagement};
        row.resize(460, 300);
        row.setState(true, true, QString());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!row.guide()->hasPicture());
        QCOMPARE(row.guide()->mapTo(&row, QPoint(0, 0)).x(), 12 + 46);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestOnboardingPermissions)
#include "tst_onboarding_permissions.moc"
