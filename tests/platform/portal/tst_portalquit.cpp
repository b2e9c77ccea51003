#include "FakeScreenshotPortal.h"
#include "platform/portal/PortalRequest.h"

#include <QElapsedTimer>
#include <QTest>

#include <future>

// Quitting while a grab waits on a portal that never answers: the wait ends
// at once rather than at the portal's deadline, the portal's request is
// closed, and grabs asked for after that do not ask the portal at all. The
// abandonment holds for the whole process, so it has a test binary of its own.
class TestPortalQuit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quittingEndsAWaitOnASilentPortal() {
        FakeScreenshotPortal portal(FakeScreenshotPortal::Mode::silent, QString());
        QVERIFY(portal.registered());
        PortalEndpoint endpoint;
        endpoint.service = portal.service();
        const auto screenshot = [endpoint] {
            return PortalRequest::call(endpoint, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                       QStringLiteral("Screenshot"), {QString()}, {}, 60000);
        };
        std::future<PortalRequest::Reply> waiting = std::async(std::launch::async, screenshot);
        QTRY_COMPARE_WITH_TIMEOUT(portal.calls(), 1, 10000);
        QCOMPARE(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

        QElapsedTimer clock;
        clock.start();
        PortalRequest::abandonAll();
        QCOMPARE(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        qInfo("the wait ended %lld ms after the quit", clock.elapsed());
        const PortalRequest::Reply reply = waiting.get();
        QCOMPARE(reply.status, PortalRequest::Reply::Status::timedOut);
        QVERIFY(reply.cause.contains(QStringLiteral("quitting")));
        QTRY_COMPARE(portal.closes(), 1);

        clock.restart();
        QCOMPARE(screenshot().status, PortalRequest::Reply::Status::timedOut);
        QVERIFY(clock.elapsed() < 30000);  // far below the request's 60 s deadline
        QCOMPARE(portal.calls(), 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPortalQuit)
#include "tst_portalquit.moc"
