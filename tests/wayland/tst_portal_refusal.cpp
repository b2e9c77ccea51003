#include "../core/FakeNotificationServer.h"
#include "../platform/portal/FakeScreenshotPortal.h"
#include "testing/RunningProgram.h"

// The real program taking its pictures through a desktop portal that says
// no: the user is told so in a notice (no guide window, nothing hangs), and
// the program goes on answering.
class TestPortalRefusal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedScreenshotsAreNoticesAndNothingHangs() {
        FakeNotificationServer notifications;
        QVERIFY(notifications.start());
        FakeScreenshotPortal portal(FakeScreenshotPortal::Mode::refuse, QString(),
                                    QStringLiteral("org.freedesktop.portal.Desktop"));
        QVERIFY(portal.registered());
        RunningProgram program({QStringLiteral("QUIBRA_BACKENDS=screen=portal")});
        QVERIFY(program.started());

        const auto refusalNotices = [&] {
            int count = 0;
            for (const auto &notice : notifications.notices)
                count += notice.summary == QLatin1String("Screen Capture Unavailable");
            return count;
        };
        for (const QString &action : {QStringLiteral("full-snip"), QStringLiteral("area-snip")}) {
            const int before = refusalNotices();
            QVERIFY(program.action(action));
            QTRY_VERIFY_WITH_TIMEOUT(refusalNotices() == before + 1, 20000);
        }
        QCOMPARE(portal.calls(), 2);
        QVERIFY(!program.log().contains("capture blocked"));
        QVERIFY(program.quit());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPortalRefusal)
#include "tst_portal_refusal.moc"
