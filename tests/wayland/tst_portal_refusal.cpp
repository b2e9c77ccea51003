#include "../core/FakeNotificationServer.h"
#include "../platform/portal/FakeScreenshotPortal.h"
#include "testing/RunningProgram.h"

#include <QDBusInterface>
#include <QDBusMessage>
#include <QElapsedTimer>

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

    // A portal that never answers: while the program waits for it, it goes
    // on answering (a request to it is served at once, before the wait
    // ends), and when its deadline passes the user hears that the desktop
    // did not answer, once per capture.
    void silentPortalLeavesTheProgramAnswering() {
        FakeNotificationServer notifications;
        QVERIFY(notifications.start());
        FakeScreenshotPortal portal(FakeScreenshotPortal::Mode::silent, QString(),
                                    QStringLiteral("org.freedesktop.portal.Desktop"));
        QVERIFY(portal.registered());
        RunningProgram program({QStringLiteral("QUIBRA_BACKENDS=screen=portal")});
        QVERIFY(program.started());
        QDBusInterface instance(QStringLiteral("com.dervan.quibra"), QStringLiteral("/com/dervan/quibra"),
                                QStringLiteral("com.dervan.quibra.Instance"));
        QVERIFY(instance.isValid());
        const auto unanswered = [&] {
            QStringList bodies;
            for (const auto &notice : notifications.notices)
                if (notice.summary == QLatin1String("Screen Capture Unavailable")) bodies << notice.body;
            return bodies;
        };
        for (const QString &action : {QStringLiteral("full-snip"), QStringLiteral("area-snip")}) {
            const int calls = portal.calls();
            instance.asyncCall(QStringLiteral("RunAction"), action);
            QTRY_COMPARE_WITH_TIMEOUT(portal.calls(), calls + 1, 10000);
            // The portal holds the request; the program answers meanwhile.
            QElapsedTimer clock;
            clock.start();
            const QDBusMessage reply = instance.call(QStringLiteral("RunAction"), QStringLiteral("no-such-action"));
            const qint64 answeredMs = clock.elapsed();
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            qInfo("%s: the program answered in %lld ms while the portal was silent", qPrintable(action), answeredMs);
            // Far inside the portal's 20 s deadline: a program waiting on the
            // portal on its main thread would answer only after it.
            QVERIFY2(answeredMs < 5000, qPrintable(QString::number(answeredMs)));
            QCOMPARE(unanswered().size(), calls);
            QTRY_COMPARE_WITH_TIMEOUT(unanswered().size(), calls + 1, 40000);
            QCOMPARE(unanswered().constLast(),
                     QStringLiteral("The desktop's screen sharing didn't answer in time. Please try again."));
        }
        QVERIFY(!program.log().contains("capture blocked"));
        // Quitting while a grab waits on the silent portal ends the wait:
        // the program is gone long before the portal's 20 s deadline.
        const int calls = portal.calls();
        instance.asyncCall(QStringLiteral("RunAction"), QStringLiteral("full-snip"));
        QTRY_COMPARE_WITH_TIMEOUT(portal.calls(), calls + 1, 10000);
        QElapsedTimer quitting;
        quitting.start();
        QVERIFY(program.quit());
        qInfo("the program quit in %lld ms while a grab waited on the portal", quitting.elapsed());
        QVERIFY2(quitting.elapsed() < 10000, qPrintable(QString::number(quitting.elapsed())));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPortalRefusal)
#include "tst_portal_refusal.moc"
