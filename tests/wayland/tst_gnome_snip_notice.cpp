#include "../core/FakeNotificationServer.h"
#include "app/PlatformLoader.h"
#include "platform/portal/PortalDisplayAccessProbe.h"
#include "testing/RunningProgram.h"

// The real program in the headless GNOME session, whose portal answers but
// offers no screenshots (its GNOME backend serves them only beside GNOME
// Shell, which this session does not run): a snip tells the user that the
// Screenshot interface is missing and what to do, not that no portal
// answers, and opens no onboarding.
class TestGnomeSnipNotice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariable("QUIBRA_TEST_WAYLAND") != QLatin1String("gnome"))
            QSKIP("needs the GNOME test session: QUIBRA_TEST_WAYLAND=gnome scripts/test-session");
        // What the test stands on: the portal is there, screen casts and all,
        // without screenshots.
        const PortalEndpoint portal;
        QVERIFY(PortalDisplayAccessProbe::interfaceVersion(portal, QStringLiteral("org.freedesktop.portal.ScreenCast"),
                                                           5000) > 0);
        QCOMPARE(PortalDisplayAccessProbe::interfaceVersion(portal, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                            5000),
                 0u);
    }

    void snipsNameTheMissingScreenshotInterface() {
        FakeNotificationServer notifications;
        QVERIFY(notifications.start());
        RunningProgram program;
        QVERIFY(program.started());
        const auto unavailable = [&] {
            QStringList bodies;
            for (const auto &notice : notifications.notices)
                if (notice.summary == QLatin1String("Screen Capture Unavailable")) bodies << notice.body;
            return bodies;
        };
        for (const QString &action : {QStringLiteral("full-snip"), QStringLiteral("area-snip")}) {
            const qsizetype before = unavailable().size();
            QVERIFY(program.action(action));
            QTRY_COMPARE_WITH_TIMEOUT(unavailable().size(), before + 1, 30000);
            const QString body = unavailable().constLast();
            qInfo("%s: %s", qPrintable(action), qPrintable(body));
            QVERIFY2(body.contains(QStringLiteral("Screenshot interface is missing")), qPrintable(body));
            QVERIFY2(body.contains(QStringLiteral("xdg-desktop-portal-gnome")), qPrintable(body));
            QVERIFY2(!body.contains(QStringLiteral("none answers")), qPrintable(body));
        }
        // A notice, not the onboarding's guide.
        QVERIFY(!program.log().contains("capture blocked"));
        QVERIFY(program.quit());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestGnomeSnipNotice)
#include "tst_gnome_snip_notice.moc"
