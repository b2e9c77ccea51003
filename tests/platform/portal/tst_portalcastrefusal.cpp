#include "FakeScreenCastPortal.h"
#include "platform/portal/PortalScreenCast.h"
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
// And what a session asks a portal for before the chooser.
class TestPortalCastRefusal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedCastIsToldOnceAndEnds_data() {
        QTest::addColumn<QString>("portal");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("response");
        QTest::newRow("chooser cancelled") << "cancel" << int(GrabError::Code::refused) << 1;
        QTest::newRow("chooser never answered") << "silent" << int(GrabError::Code::timedOut) << 0;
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

    // What the session asks the portal for: a monitor, the pointer drawn
    // in only when the take shows it, to be remembered, with the token kept
    // from the last time.
    void sourcesAreSelectedAsTheTakeAsks_data() {
        QTest::addColumn<bool>("withCursor");
        QTest::addColumn<uint>("cursorMode");
        QTest::newRow("pointer shown: embedded in the frames") << true << 2u;
        QTest::newRow("pointer hidden") << false << 1u;
    }
    void sourcesAreSelectedAsTheTakeAsks() {
        QFETCH(bool, withCursor);
        QFETCH(uint, cursorMode);
        FakeScreenCastPortal fake(FakeScreenCastPortal::StartAnswer::cancel);
        QVERIFY(fake.registered());
        PortalScreenCast::Options options;
        options.endpoint.service = fake.service();
        options.withCursor = withCursor;
        options.restoreToken = QStringLiteral("6d1d3c2e-1111-4c4c-9a9a-0123456789ab");
        PortalScreenCast cast(options);
        QVERIFY(!cast.open());
        const QVariantMap selected = fake.selected();
        QCOMPARE(selected.value(QStringLiteral("types")).toUInt(), 1u);
        QCOMPARE(selected.value(QStringLiteral("multiple")).toBool(), false);
        QCOMPARE(selected.value(QStringLiteral("cursor_mode")).toUInt(), cursorMode);
        QCOMPARE(selected.value(QStringLiteral("persist_mode")).toUInt(), 2u);
        QCOMPARE(selected.value(QStringLiteral("restore_token")).toString(), options.restoreToken);
    }

    // A take of the window the user picks in the portal's chooser: window
    // sources, remembered with the window casts' own token (a monitor's
    // grant never answers for a window); refused, it keeps both tokens.
    void windowCastAsksForAWindowWithItsOwnToken() {
        FakeScreenCastPortal fake(FakeScreenCastPortal::StartAnswer::cancel);
        QVERIFY(fake.registered());
        QStringList kept;
        PortalScreenGrabber::Options options;
        options.layout = std::make_shared<CastRefusalLayout>();
        options.endpoint.service = fake.service();
        options.timeoutMs = 2000;
        options.casts.enabled = true;
        options.casts.token = [] { return QStringLiteral("monitor-token"); };
        options.casts.keepToken = [&](const QString &token) { kept << token; };
        options.casts.windowToken = [] { return QStringLiteral("window-token"); };
        options.casts.keepWindowToken = [&](const QString &token) { kept << token; };
        PortalScreenGrabber grabber(std::move(options));
        QVERIFY(!grabber.openStream(GrabTarget::ofWindow(0), false));
        const QVariantMap selected = fake.selected();
        QCOMPARE(selected.value(QStringLiteral("types")).toUInt(), 2u);
        QCOMPARE(selected.value(QStringLiteral("multiple")).toBool(), false);
        QCOMPARE(selected.value(QStringLiteral("persist_mode")).toUInt(), 2u);
        QCOMPARE(selected.value(QStringLiteral("restore_token")).toString(), QStringLiteral("window-token"));
        QCOMPARE(int(grabber.lastError().code), int(GrabError::Code::refused));
        QVERIFY(kept.isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestPortalCastRefusal)
#include "tst_portalcastrefusal.moc"
