#include "FakeScreenCastPortal.h"
#include "platform/portal/PortalScreenGrabber.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// One monitor, as the X server would lay it out.
class CastRefusalLayout : public ScreenGrabber {
public:
    MonitorList monitors() override { return {{QStringLiteral("A"), QRect(0, 0, 640, 480), true}}; }
    QImage grab(const GrabTarget &, bool) override { return {}; }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &, bool) override { return nullptr; }
    GrabError lastError() const override { return {}; }
};

}  // namespace

// A screen cast that does not start: the chooser cancelled, the chooser
// never answered, no portal at all. Each is a refusal the user hears of
// once, nothing waits past its time, the session is closed (and not the
// request of an unanswered Start: GNOME's backend crashes on that), the
// token kept from before stays, and the grabber does not ask again at once.
class TestPortalCastRefusal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedCastIsToldOnceAndEnds_data() {
        QTest::addColumn<QString>("portal");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("response");
        QTest::newRow("chooser cancelled") << "cancel" << int(GrabError::Code::refused) << 1;
        QTest::newRow("chooser never answered") << "silent" << int(GrabError::Code::refused) << 0;
        QTest::newRow("no portal") << "absent" << int(GrabError::Code::noDisplay) << 0;
    }
    void refusedCastIsToldOnceAndEnds() {
        QFETCH(QString, portal);
        QFETCH(int, code);
        QFETCH(int, response);
        FakeScreenCastPortal fake(portal == QLatin1String("cancel") ? FakeScreenCastPortal::StartAnswer::cancel
                                                                    : FakeScreenCastPortal::StartAnswer::silent);
        QVERIFY(fake.registered());
        QList<GrabError> refusals;
        bool keptAny = false;
        PortalScreenGrabber::Options options;
        options.layout = std::make_shared<CastRefusalLayout>();
        options.endpoint.service =
            portal == QLatin1String("absent") ? fake.service() + QStringLiteral("_absent") : fake.service();
        options.timeoutMs = 2000;
        options.refused = [&](const GrabError &error) { refusals.append(error); };
        options.casts.enabled = true;
        options.casts.token = [] { return QStringLiteral("6d1d3c2e-1111-4c4c-9a9a-0123456789ab"); };
        options.casts.keepToken = [&](const QString &) { keptAny = true; };
        options.casts.startTimeoutMs = 1000;
        PortalScreenGrabber grabber(std::move(options));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(!grabber.openStream(GrabTarget::ofArea(QRect(10, 10, 100, 100)), false));
        QVERIFY2(clock.elapsed() < 15000, "the cast waited past its time");
        QCOMPARE(int(grabber.lastError().code), code);
        QCOMPARE(grabber.lastError().xError, response);
        QVERIFY(!grabber.lastError().cause.isEmpty());
        QCOMPARE(refusals.size(), 1);
        QVERIFY(!keptAny);
        if (portal != QLatin1String("absent")) {
            QCOMPARE(fake.sessions(), 1);
            QTRY_COMPARE(fake.sessionCloses(), 1);
            QCOMPARE(fake.requestCloses(), 0);
        }

        // Asked again at once: a stream of screenshots, no second chooser.
        QVERIFY(grabber.openStream(GrabTarget::ofArea(QRect(10, 10, 100, 100)), false));
        QCOMPARE(refusals.size(), 1);
        if (portal != QLatin1String("absent")) QCOMPARE(fake.sessions(), 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPortalCastRefusal)
#include "tst_portalcastrefusal.moc"
